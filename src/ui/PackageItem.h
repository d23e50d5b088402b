#pragma once
// One item of a UI package: an image or a component description.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/NTexture.h"

namespace ui {

class UIPackage;

enum class PackageItemType { Image, Component };

class PackageItem {
 public:
  UIPackage* owner = nullptr;
  std::string name;
  PackageItemType type = PackageItemType::Image;
  std::string extension;  // "button" for button components, else empty
  float width = 0;
  float height = 0;
  std::string file;                   // image file inside the package's resources
  nlohmann::json desc;                // the item's whole description node
  std::shared_ptr<NTexture> texture;  // loaded on first use

  // "ui://" + package name + "/" + item name.
  std::string url() const;
};

}  // namespace ui
