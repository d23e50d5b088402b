/*
 * Keeps the loaded UI packages and builds display objects from their item descriptions. AddPackage
 * turns a description into items, the lookups resolve names and urls to items, and Build makes an
 * object from one. Nesting is recursive: CreateChild makes a single child from its node and goes
 * back to Build when that child is a package component. Textures are loaded on first request and
 * kept on their item. A package owns its items, so item pointers end with RemovePackage.
 */
#include "ui/UIPackage.h"

#include <algorithm>
#include <filesystem>

#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "ui/GComponent.h"
#include "ui/GImage.h"
#include "ui/PackageParser.h"
#include "ui/UIObjectFactory.h"

namespace ui {

namespace {

// Packages are held by pointer so that their addresses survive growth of the vector; item->owner
// and the pointers handed to callers depend on that.
std::vector<std::unique_ptr<UIPackage>>& Packages() {
  static std::vector<std::unique_ptr<UIPackage>> packages;
  return packages;
}

// Items being built right now, outermost first: a component that includes itself stops here.
std::vector<const PackageItem*>& Building() {
  static std::vector<const PackageItem*> stack;
  return stack;
}
// With 32 components already in progress, a 33rd inside them is refused even if all are different.
constexpr size_t kMaxNesting = 32;

// "ui://pkg/item" -> (pkg, item); false when the text is not of that shape.
bool SplitURL(const std::string& url, std::string& pkg, std::string& item) {
  if (!url.starts_with("ui://")) return false;
  size_t slash = url.find('/', 5);
  if (slash == std::string::npos || slash == 5 || slash + 1 >= url.size()) return false;
  pkg = url.substr(5, slash - 5);
  item = url.substr(slash + 1);
  return true;
}

std::string PackageOf(const std::string& url) {
  std::string pkg, item;
  return SplitURL(url, pkg, item) ? pkg : std::string();
}

}  // namespace

// An item without an owner gets an empty package part, which SplitURL refuses, so such a url
// resolves to nothing.
std::string PackageItem::url() const { return "ui://" + (owner ? owner->name() : std::string()) + "/" + name; }

UIPackage* UIPackage::AddPackage(const std::string& descFilePath) {
  std::error_code readError;
  auto text = engine::readFileText(descFilePath, readError);
  if (!text) throw PackageError("UI package '" + descFilePath + "': the description file cannot be read");
  std::string asset = descFilePath;
  // The longer suffix must be tried before ".json": "Main_fui.json" has to become "Main", not
  // "Main_fui". A path with none of these endings is kept whole.
  for (const char* suffix : {"_fui.json", "_fui.bytes", ".json"})
    if (asset.ends_with(suffix)) {
      asset.resize(asset.size() - std::char_traits<char>::length(suffix));
      break;
    }
  // Hands back the path of the file, not its contents. An empty result means there is no such
  // file, which TextureOf treats as a missing resource.
  auto fileLoader = [](const std::string& name, const std::string& ext) -> std::any {
    std::string path = name + ext;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return path;
  };
  return AddPackage(*text, asset, fileLoader);
}

UIPackage* UIPackage::AddPackage(std::string_view descText, const std::string& assetPath, LoadResource loader) {
  nlohmann::json root = ParsePackageDescription(descText, assetPath);
  std::string name = root["name"].get<std::string>();
  // The first package of a name wins: the new description and loader are dropped and the caller
  // gets the existing package. Parsing has to come first because the name is in the text.
  if (UIPackage* existing = GetByName(name)) return existing;

  auto pkg = std::make_unique<UIPackage>();
  pkg->name_ = name;
  pkg->assetPath_ = assetPath;
  pkg->loader_ = std::move(loader);
  for (auto& node : root["items"]) {
    auto item = std::make_unique<PackageItem>();
    item->owner = pkg.get();
    item->name = node["name"].get<std::string>();
    item->type = node["type"] == "image" ? PackageItemType::Image : PackageItemType::Component;
    item->extension = node.value("extension", "");
    item->width = node.value("width", 0.f);
    item->height = node.value("height", 0.f);
    item->file = node.value("file", item->name + ".png");
    // Moves the node away, so all reads from it must stay above this line.
    item->desc = std::move(node);
    pkg->items_.push_back(std::move(item));
  }
  // The package is registered only once complete; an exception while its items are read leaves the
  // list unchanged.
  Packages().push_back(std::move(pkg));
  return Packages().back().get();
}

UIPackage* UIPackage::GetByName(const std::string& name) {
  for (auto& p : Packages())
    if (p->name_ == name) return p.get();
  return nullptr;
}

const std::vector<std::unique_ptr<UIPackage>>& UIPackage::GetPackages() { return Packages(); }

void UIPackage::RemovePackage(const std::string& name) {
  auto& all = Packages();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p->name_ == name; });
  if (it == all.end()) return;
  // sharedPackage is a plain pointer and would dangle after the erase.
  if (sharedPackage == it->get()) sharedPackage = nullptr;
  // Objects may still share these textures, so they are disposed explicitly instead of merely
  // losing the item's reference.
  for (auto& item : (*it)->items_)
    if (item->texture) item->texture->Dispose();
  all.erase(it);
}

// Goes through RemovePackage so that textures and sharedPackage are dealt with each time. The name
// passed is a reference into the package being removed, so RemovePackage must not read it after
// its erase.
void UIPackage::RemoveAllPackages() {
  while (!Packages().empty()) RemovePackage(Packages().back()->name_);
}

// With duplicate names the first item in description order is found.
PackageItem* UIPackage::GetItem(const std::string& name) const {
  for (auto& i : items_)
    if (i->name == name) return i.get();
  return nullptr;
}

std::string UIPackage::GetItemURL(const std::string& packageName, const std::string& itemName) {
  UIPackage* p = GetByName(packageName);
  PackageItem* i = p ? p->GetItem(itemName) : nullptr;
  return i ? i->url() : std::string();
}

PackageItem* UIPackage::GetItemByURL(const std::string& url) {
  std::string pkg, item;
  if (!SplitURL(url, pkg, item)) return nullptr;
  UIPackage* p = GetByName(pkg);
  return p ? p->GetItem(item) : nullptr;
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& packageName, const std::string& itemName) {
  UIPackage* p = GetByName(packageName);
  if (!p) {
    engine::Log::error("UIPackage: no package named '" + packageName + "'");
    return nullptr;
  }
  return p->CreateObject(itemName);
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& itemName) {
  PackageItem* item = GetItem(itemName);
  if (!item) {
    engine::Log::error("UIPackage '" + name_ + "': no item named '" + itemName + "'");
    return nullptr;
  }
  return Build(*item);
}

std::shared_ptr<GObject> UIPackage::CreateObjectFromURL(const std::string& url) {
  PackageItem* item = GetItemByURL(url);
  if (!item) {
    engine::Log::error("UIPackage: no item at '" + url + "'");
    return nullptr;
  }
  return Build(*item);
}

std::shared_ptr<NTexture> UIPackage::GetItemTexture(const std::string& url) {
  PackageItem* item = GetItemByURL(url);
  if (!item || item->type != PackageItemType::Image) return nullptr;
  // Goes through the item's own package, whose loader and asset path apply.
  return item->owner->TextureOf(*item);
}

std::shared_ptr<NTexture> UIPackage::TextureOf(PackageItem& item) {
  // A disposed texture counts as absent and is loaded anew on the next request.
  if (item.texture && !item.texture->disposed()) return item.texture;
  std::any native;
  if (loader_) {
    std::filesystem::path file(item.file);
    // For asset path "Main" and file "icons/a.png" the loader is asked for "Main_a" and ".png";
    // the folder is dropped.
    native = loader_(assetPath_ + "_" + file.stem().string(), file.extension().string());
    // The failure is not remembered, so a later request asks the loader again.
    if (!native.has_value()) {
      engine::Log::warning("UIPackage '" + name_ + "': no resource for image '" + item.name + "' (" + item.file + ")");
      return nullptr;
    }
  }
  // Without a loader the texture still exists, with an empty native value and the described size.
  item.texture = std::make_shared<NTexture>(std::move(native), item.width, item.height, item.name);
  return item.texture;
}

std::shared_ptr<GObject> UIPackage::Build(PackageItem& item) {
  if (item.type == PackageItemType::Image) {
    auto img = std::make_shared<GImage>();
    img->setName(item.name);
    img->resourceURL_ = item.url();
    img->setTexture(item.owner->TextureOf(item));
    // Set after the texture, so the described size is what remains, also when no texture was
    // found.
    img->SetSize(item.width, item.height);
    return img;
  }
  auto& building = Building();
  // Compares item addresses, so an item is refused only inside itself. Two siblings of the same
  // component are fine, because the first is popped before the second is built.
  if (std::find(building.begin(), building.end(), &item) != building.end() || building.size() >= kMaxNesting) {
    engine::Log::error("UIPackage '" + item.owner->name_ + "': component '" + item.name +
                       "' contains itself or nests too deep; the inner one is left out");
    return nullptr;
  }
  auto obj = UIObjectFactory::NewObject(item);
  obj->setName(item.name);
  obj->resourceURL_ = item.url();
  building.push_back(&item);
  try {
    obj->ConstructFromDescription(item.desc);
  } catch (...) {
    // Without this pop, a failed build would leave the item on the stack and later builds of it
    // would be refused as self-containing.
    building.pop_back();
    throw;
  }
  building.pop_back();
  return obj;
}

std::shared_ptr<GObject> UIPackage::CreateChild(const nlohmann::json& node, const std::string& ownerURL) {
  std::string type = node.value("type", "");
  std::string src = node.value("src", "");
  if (!src.empty() && !src.starts_with("ui://")) src = "ui://" + PackageOf(ownerURL) + "/" + src;

  std::shared_ptr<GObject> obj;
  // A button with a src is built from its package component; one without is made directly by the
  // factory below.
  if (type == "component" || (type == "button" && !src.empty())) {
    PackageItem* item = GetItemByURL(src);
    if (!item || item->type != PackageItemType::Component) {
      engine::Log::warning("UIPackage: no component at '" + src + "' for a child of " + ownerURL);
      return nullptr;
    }
    obj = Build(*item);
    if (!obj) return nullptr;
  } else if (type == "image") {
    // A missing image only warns. The child is still created and set up from its node, unlike a
    // missing component, which yields null.
    if (!GetItemByURL(src)) engine::Log::warning("UIPackage: no image at '" + src + "' for a child of " + ownerURL);
    obj = UIObjectFactory::NewObject(ObjectType::Image);
  } else {
    // Whatever matches none of the names becomes a button, not just the type "button".
    ObjectType t = type == "graph"    ? ObjectType::Graph
                   : type == "text"   ? ObjectType::Text
                   : type == "input"  ? ObjectType::Input
                   : type == "loader" ? ObjectType::Loader
                                      : ObjectType::Button;
    obj = UIObjectFactory::NewObject(t);
  }
  // The node is copied only when its src was expanded, so that the child is set up with the full
  // url; otherwise the original is used as it is.
  if (!src.empty() && node.contains("src") && node["src"] != src) {
    nlohmann::json resolved = node;
    resolved["src"] = src;
    obj->SetupFromDescription(resolved);
  } else {
    obj->SetupFromDescription(node);
  }
  return obj;
}

}  // namespace ui
