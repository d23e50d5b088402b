#pragma once
// Makes the toolkit's objects. Two kinds of extension replace the built-in classes: a creator
// per package item url ("ui://package/item"), used whenever that item is built, and one
// loader creator, used for every loader made from then on.
#include <functional>
#include <memory>
#include <string>

namespace ui {

class GComponent;
class GLoader;
class GObject;
class PackageItem;

enum class ObjectType { Image, Graph, Text, Input, Loader, Component, Button };

class UIObjectFactory {
 public:
  using Creator = std::function<std::shared_ptr<GComponent>()>;
  using LoaderCreator = std::function<std::shared_ptr<GLoader>()>;

  static void SetPackageItemExtension(const std::string& url, Creator creator);
  template <class T>
  static void SetPackageItemExtension(const std::string& url) {
    SetPackageItemExtension(url, [] { return std::make_shared<T>(); });
  }
  static void SetLoaderExtension(LoaderCreator creator);
  template <class T>
  static void SetLoaderExtension() {
    SetLoaderExtension([] { return std::make_shared<T>(); });
  }
  // Drops every extension (tests, shutdown).
  static void Clear();

  static std::shared_ptr<GObject> NewObject(ObjectType type);
  // The object for a component item: its url's creator, else a button or a plain component.
  // Returns null for an image item.
  static std::shared_ptr<GComponent> NewObject(const PackageItem& item);
};

}  // namespace ui
