#pragma once
// UI packages: named sets of images and component descriptions (JSON, see docs/formats.md
// "UI package description"), from which the toolkit builds display objects.
#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/NTexture.h"
#include "ui/PackageItem.h"

namespace ui {

class GObject;

// A malformed description; the message names the package and the problem.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UIPackage {
 public:
  // Loads a package resource (an image file): name is the asset path + "_" + the file name
  // without extension, extension is the file's (".png"). Returns the engine's texture, or an
  // empty value when there is none.
  using LoadResource = std::function<std::any(const std::string& name, const std::string& extension)>;

  // From a description file; resources are the files beside it, handed out as their paths.
  // Throws PackageError for an unreadable or malformed file.
  static UIPackage* AddPackage(const std::string& descFilePath);
  // From description text. A package of the same name already added is returned as it is.
  // Throws PackageError for a malformed description.
  static UIPackage* AddPackage(std::string_view descText, const std::string& assetPath, LoadResource loader = {});
  static UIPackage* GetByName(const std::string& name);
  // The one package the host shares between its screens (null: none); cleared when removed.
  static inline UIPackage* sharedPackage = nullptr;
  static const std::vector<std::unique_ptr<UIPackage>>& GetPackages();
  // Objects already built stay usable; the package's textures are disposed.
  static void RemovePackage(const std::string& name);
  static void RemoveAllPackages();

  // "ui://package/item", or "" when there is no such item.
  static std::string GetItemURL(const std::string& packageName, const std::string& itemName);
  static PackageItem* GetItemByURL(const std::string& url);
  // Builds the item; null (with an error line) when there is no such item or it cannot be built.
  static std::shared_ptr<GObject> CreateObject(const std::string& packageName, const std::string& itemName);
  static std::shared_ptr<GObject> CreateObjectFromURL(const std::string& url);
  // The image of an image item (loaded once), or null.
  static std::shared_ptr<NTexture> GetItemTexture(const std::string& url);
  // Builds one child node of a component description; relative "src" names resolve in the
  // package of ownerURL. Used by GComponent::ConstructFromDescription.
  static std::shared_ptr<GObject> CreateChild(const nlohmann::json& node, const std::string& ownerURL);

  const std::string& name() const { return name_; }
  const std::string& assetPath() const { return assetPath_; }
  const std::vector<std::unique_ptr<PackageItem>>& items() const { return items_; }
  PackageItem* GetItem(const std::string& name) const;
  std::shared_ptr<GObject> CreateObject(const std::string& itemName);

 private:
  static std::shared_ptr<GObject> Build(PackageItem& item);
  std::shared_ptr<NTexture> TextureOf(PackageItem& item);

  std::string name_;
  std::string assetPath_;
  LoadResource loader_;
  std::vector<std::unique_ptr<PackageItem>> items_;
};

}  // namespace ui
