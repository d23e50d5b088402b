/*
 * Creates display objects by type or from a package item, letting registered creators replace the
 * built-in classes. The registrations sit in one process-wide table that is consulted at each
 * creation, so a change affects only objects made afterwards. A creator that returns null costs a
 * warning, and the built-in class is used instead.
 */
#include "ui/UIObjectFactory.h"

#include <map>

#include "engine/Log.h"
#include "ui/GButton.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GTextInput.h"
#include "ui/UIPackage.h"

namespace ui {

namespace {
struct Extensions {
  std::map<std::string, UIObjectFactory::Creator> items;
  UIObjectFactory::LoaderCreator loader;
};
// Built on first use, so creators can be registered during static initialization of other sources.
Extensions& Ext() {
  static Extensions e;
  return e;
}
}  // namespace

void UIObjectFactory::SetPackageItemExtension(const std::string& url, Creator creator) {
  // An empty creator removes the registration, which brings the built-in class back for that url.
  if (creator)
    Ext().items[url] = std::move(creator);
  else
    Ext().items.erase(url);
}

void UIObjectFactory::SetLoaderExtension(LoaderCreator creator) { Ext().loader = std::move(creator); }

void UIObjectFactory::Clear() {
  Ext().items.clear();
  Ext().loader = nullptr;
}

std::shared_ptr<GObject> UIObjectFactory::NewObject(ObjectType type) {
  switch (type) {
    case ObjectType::Image: return std::make_shared<GImage>();
    case ObjectType::Graph: return std::make_shared<GGraph>();
    case ObjectType::Text: return std::make_shared<GTextField>();
    case ObjectType::Input: return std::make_shared<GTextInput>();
    case ObjectType::Loader:
      if (Ext().loader) {
        if (auto l = Ext().loader()) return l;
        engine::Log::warning("UIObjectFactory: the loader extension made nothing; using the plain loader");
      }
      return std::make_shared<GLoader>();
    case ObjectType::Component: return std::make_shared<GComponent>();
    case ObjectType::Button: return std::make_shared<GButton>();
  }
  // Reached only with a value outside the enumerators, since each case above returns.
  return nullptr;
}

std::shared_ptr<GComponent> UIObjectFactory::NewObject(const PackageItem& item) {
  if (item.type != PackageItemType::Component) return nullptr;
  // The registered creator comes before the item's own "button" extension, so it must itself
  // supply button behaviour where that is wanted.
  if (auto it = Ext().items.find(item.url()); it != Ext().items.end()) {
    if (auto obj = it->second()) return obj;
    engine::Log::warning("UIObjectFactory: the extension of " + item.url() + " made nothing; using the plain class");
  }
  if (item.extension == "button") return std::make_shared<GButton>();
  return std::make_shared<GComponent>();
}

}  // namespace ui
