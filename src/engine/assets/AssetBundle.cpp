/*
 * Loads asset bundles from files or memory, creates their assets on demand and takes both down
 * again. One process-wide registry owns the bundles, finds duplicates by path key and bundle name,
 * and holds unloaded bundles and surviving assets until a later sweep. Async loads read and decode
 * on AssetWorker, then post to the engine's main-thread queue, where the registry and the asset
 * slots are changed. A decoded asset stays in the slot of its table index, so repeated requests
 * share one object. Scenes are registered with the engine's scene manager at load and built when
 * it calls back.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/Prefab.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/Shader.h"

namespace engine {

// The maps hold raw pointers into `loaded`, so Unload must erase a bundle's entries before the
// bundle is freed. There is no lock: worker jobs leave the registry alone and reach it only
// through the closures they post to the main thread.
struct AssetBundle::Registry {
  std::vector<std::unique_ptr<AssetBundle>> loaded;
  std::unordered_set<std::string> loading;  // path keys of async loads under way
  // Unloaded bundles live until the next registry call, so a caller still inside one
  // of their methods does not touch freed memory.
  std::vector<std::unique_ptr<AssetBundle>> graveyard;
  // Assets that outlived their bundle (Unload(false)) until they are destroyed.
  std::vector<std::shared_ptr<Object>> orphans;
  // Scene name to the bundle that registered it last.
  std::map<std::string, AssetBundle*> sceneOwners;
  std::unordered_map<std::string, AssetBundle*> byKey;   // by path key
  std::unordered_map<std::string, AssetBundle*> byName;  // by bundle name
  // Set when a bundle was destroyed other than by Unload, so a sweep has one to forget.
  bool destroyedOutside = false;
  std::size_t orphanSweepAt = 64;

  // Every load calls this: its walks over all bundles and orphans happen only when there
  // is something to find, so loading n bundles stays linear in n.
  void sweep() {
    // Frees the bundles unloaded since the last sweep, so a pointer to an unloaded bundle must not
    // be kept across another load.
    graveyard.clear();
    if (orphans.size() >= orphanSweepAt) {
      std::erase_if(orphans, [](const std::shared_ptr<Object>& o) { return !o->isAlive(); });
      // The threshold grows with the survivors: 100 left means the next walk waits for 200, while
      // 20 left keeps it at 64.
      orphanSweepAt = std::max<std::size_t>(64, orphans.size() * 2);
    }
    if (!destroyedOutside) return;
    destroyedOutside = false;
    // Collected first because Unload erases from `loaded`, which would break a loop running over
    // it.
    std::vector<AssetBundle*> dead;
    for (auto& b : loaded)
      if (!b->isAlive()) dead.push_back(b.get());
    for (AssetBundle* b : dead) b->Unload(false);  // destroyed from outside: forget it properly
    // The Unload calls have just moved those bundles into the graveyard.
    graveyard.clear();
  }
};

namespace {

// The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string duplicateMessage(const std::string& path) {
  return "The AssetBundle '" + path +
         "' can't be loaded because another AssetBundle with the same files is already loaded.";
}

// An absolute path without empty, "." or ".." parts is its own normal form.
bool isNormalAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    // An empty part is tolerated only at the end, so "/a/" and "/" pass while "/a//b" does not.
    if (part == "." || part == ".." || (part.empty() && end != path.size())) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

AssetBundle::Registry& AssetBundle::registry() {
  static Registry r;
  return r;
}

// The base class reads the name from `archive` before archive_ takes the pointer over, because
// bases are initialised before members.
AssetBundle::AssetBundle(std::string path, std::shared_ptr<const BundleArchive> archive)
    : Object(archive->toc().name), path_(std::move(path)), archive_(std::move(archive)) {
  const auto& assets = archive_->toc().assets;
  // One slot per table entry, empty until that asset is loaded; a slot's index is the asset's
  // index in the table.
  loaded_.resize(assets.size());
  names_.reserve(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) names_.emplace_back(assets[i].name, i);
  // Pairs sort by name and then by index, so of identical names the binary search in find() meets
  // the first in the table.
  std::sort(names_.begin(), names_.end());
}

AssetBundle::~AssetBundle() = default;

// Different spellings such as "x/../b" and "b" share a key, but a symbolic link and its target do
// not. If no absolute path can be made, the path itself is the key.
std::string AssetBundle::keyOf(const std::string& path) {
  // Lexical only: a file-system lookup per load would cost more than reading a small bundle.
  if (isNormalAbsolute(path)) return path;
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// True means the error is logged and the caller must give up. Paths still loading count as taken,
// so a second request for the same file is refused before the first has finished.
bool AssetBundle::refuseDuplicatePath(const std::string& path) {
  Registry& r = registry();
  const std::string key = keyOf(path);
  const bool taken = r.loading.count(key) != 0 || r.byKey.count(key) != 0;
  if (taken) Log::error(duplicateMessage(path));
  return taken;
}

AssetBundle* AssetBundle::adopt(const std::string& path, std::shared_ptr<const BundleArchive> archive) {
  Registry& r = registry();
  // The name is known only once the archive is open, so this test can't be made earlier along with
  // the path test.
  if (r.byName.count(archive->toc().name)) {
    Log::error(duplicateMessage(path));
    return nullptr;
  }
  std::unique_ptr<AssetBundle> b(new AssetBundle(path, std::move(archive)));
  AssetBundle* raw = b.get();
  raw->key_ = keyOf(path);
  r.byKey[raw->key_] = raw;
  r.byName[raw->toc().name] = raw;
  // Ownership passes to the registry here. `raw` stays valid when the vector grows, because only
  // the owning pointers move.
  r.loaded.push_back(std::move(b));
  raw->registerScenes();
  return raw;
}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  // Swept before the duplicate test, so a bundle destroyed without Unload no longer blocks its own
  // path.
  registry().sweep();
  if (refuseDuplicatePath(path)) return nullptr;
  try {
    return adopt(path, BundleArchive::open(BundleArchive::readFile(path), path));
  } catch (const BundleError& e) {
    Log::error(std::string("Unable to load AssetBundle: ") + e.what());
  }
  return nullptr;
}

AssetBundle* AssetBundle::LoadFromMemory(const Bytes& bytes, const std::string& label) {
  registry().sweep();
  try {
    return adopt(label, BundleArchive::open(bytes, label));
  } catch (const BundleError& e) {
    Log::error(std::string("Unable to load AssetBundle: ") + e.what());
  }
  return nullptr;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  Engine* engine = Engine::current();
  // Without an engine there is no main-thread queue to post to, so the load runs at once and the
  // request returns already complete.
  if (!engine) {
    req->complete(LoadFromFile(path));
    return req;
  }
  registry().sweep();
  if (refuseDuplicatePath(path)) {
    req->complete(nullptr);
    return req;
  }
  const std::string key = keyOf(path);
  registry().loading.insert(key);
  // Held weakly so that a job finishing after the engine has gone finds no queue and stops,
  // instead of posting to a dead one.
  std::weak_ptr<MainThreadQueue> queue = engine->mainThreadQueueHandle();
  AssetWorker::post([req, path, key, queue] {
    std::shared_ptr<const BundleArchive> archive;
    std::string error;
    try {
      archive = BundleArchive::open(BundleArchive::readFile(path), path);
    } catch (const std::exception& e) {
      error = e.what();
    }
    auto q = queue.lock();
    if (!q) return;  // the engine is gone
    q->post([req, path, key, archive = std::move(archive), error = std::move(error)]() mutable {
      // The path stops counting as loading before adopt() enters it in byKey. The second sweep
      // catches bundles destroyed while the worker was reading.
      registry().loading.erase(key);
      registry().sweep();
      if (!archive) {
        Log::error("Unable to load AssetBundle: " + error);
        req->complete(nullptr);
        return;
      }
      // Can still complete with null, when a bundle of the same name was adopted in the meantime.
      req->complete(adopt(path, std::move(archive)));
    });
  });
  return req;
}

// Returns a copy, so callers may unload bundles while looping over it. Bundles that are destroyed
// but not yet swept are left out.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (auto& b : registry().loaded)
    if (b->isAlive()) out.push_back(b.get());
  return out;
}

bool AssetBundle::anyLoadedContains(const std::string& path) {
  for (AssetBundle* b : GetAllLoadedAssetBundles())
    if (b->Contains(path)) return true;
  return false;
}

// When several bundles contain the path, the one loaded first answers.
Object* AssetBundle::FindLoadedAsset(const std::string& path) {
  for (AssetBundle* b : GetAllLoadedAssetBundles())
    if (b->Contains(path)) return b->LoadAsset(path);
  return nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  for (AssetBundle* b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
  registry().sweep();
}

void AssetBundle::ReleaseUnloaded() { registry().sweep(); }

// Returns true only if the asset was found and destroyed, in a bundle's slot or among the orphans.
// A later LoadAsset then decodes it afresh.
bool AssetBundle::UnloadAsset(Object* asset) {
  if (!asset || !asset->isAlive()) return false;
  if (dynamic_cast<Prefab*>(asset)) {
    Log::error("UnloadAsset may only be used on individual assets and can not be used on templates");
    return false;
  }
  Registry& r = registry();
  for (auto& b : r.loaded) {
    for (auto& slot : b->loaded_) {
      if (slot.get() == asset) {
        // Taking the owner out empties the slot and keeps the object's memory until the destroy
        // call has returned.
        auto keep = std::move(slot);
        Object::DestroyImmediate(asset);
        return true;
      }
    }
  }
  for (auto it = r.orphans.begin(); it != r.orphans.end(); ++it) {
    if (it->get() == asset) {
      auto keep = std::move(*it);
      r.orphans.erase(it);
      Object::DestroyImmediate(asset);
      return true;
    }
  }
  return false;
}

// The bundle's own assets come before those of other bundles. Because it holds a Ref, the resolver
// may outlive the bundle and then searches the loaded ones only.
ComponentFields::AssetResolver AssetBundle::resolverFor(AssetBundle* own) {
  Ref<AssetBundle> ref(own);
  return [ref](const std::string& path) -> Object* {
    if (AssetBundle* b = ref.get(); b && b->Contains(path)) return b->LoadAsset(path);
    return FindLoadedAsset(path);
  };
}

// Exact names win over matches that ignore case. With "Hero" and "hero" in the table in that
// order, "hero" finds the second and "HERO" the first.
const TocAsset* AssetBundle::find(const std::string& name) const {
  const auto& assets = archive_->toc().assets;
  const auto byName = [](const auto& entry, std::string_view key) { return std::string_view(entry.first) < key; };
  auto exact = std::lower_bound(names_.begin(), names_.end(), std::string_view(name), byName);
  if (exact != names_.end() && exact->first == name) return &assets[exact->second];
  // The lowercase index is built at the first exact miss, so this const method can write to the
  // bundle and must not run on two threads at once.
  if (!lowerNamesMade_) {
    lowerNames_.reserve(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) lowerNames_.emplace_back(lower(assets[i].name), i);
    // Stable: of names equal but for case, the first in the table wins.
    std::stable_sort(lowerNames_.begin(), lowerNames_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    lowerNamesMade_ = true;
  }
  const std::string key = lower(name);
  auto it = std::lower_bound(lowerNames_.begin(), lowerNames_.end(), std::string_view(key), byName);
  return it == lowerNames_.end() || it->first != key ? nullptr : &assets[it->second];
}

bool AssetBundle::Contains(const std::string& name) const { return isAlive() && find(name) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (!isAlive()) return out;
  for (const auto& a : archive_->toc().assets)
    if (a.type != AssetType::Scene) out.push_back(a.name);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  if (!isAlive()) return out;
  for (const auto& a : archive_->toc().assets)
    if (a.type == AssetType::Scene) out.push_back(a.name);
  return out;
}

// An occupied slot wins and the new object is dropped, so callers must reset a slot holding a
// destroyed object first and use the pointer returned here.
Object* AssetBundle::keep(std::size_t index, std::shared_ptr<Object> obj) {
  std::shared_ptr<Object>& slot = loaded_[index];
  if (!slot) slot = std::move(obj);
  return slot.get();
}

Object* AssetBundle::adoptDecoded(const TocAsset& a, std::size_t index, DecodedAsset& d) {
  if (d.templ) {
    // Only whether the path resolves: loading every referenced asset here would decode
    // them all (on the main thread for an async load) before anything instantiates.
    d.templ->check([this](const std::string& p) { return Contains(p) || anyLoadedContains(p); });
    d.object = std::make_shared<Prefab>(a.name, d.templ, Ref<AssetBundle>(this));
  }
  Object* obj = keep(index, std::move(d.object));
  // A bundle's shader is found by name (and compiled) from the moment it loads.
  if (auto* s = dynamic_cast<Shader*>(obj)) Shader::Register(s);
  return obj;
}

Object* AssetBundle::LoadAsset(const std::string& name) {
  if (!isAlive()) return nullptr;
  const TocAsset* a = find(name);
  if (!a) return nullptr;
  const std::size_t index = indexOf(*a);
  // An asset destroyed since its last load doesn't count as loaded and is decoded again.
  if (loaded_[index] && loaded_[index]->isAlive()) return loaded_[index].get();
  loaded_[index].reset();
  try {
    DecodedAsset d = AssetDecoder::decode(*a, archive_->entry(a->entry), label(*a));
    return adoptDecoded(*a, index, d);
  } catch (const BundleError& e) {
    Log::error(e.what());
  }
  return nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name) {
  auto req = std::make_shared<AssetBundleRequest>();
  const TocAsset* a = isAlive() ? find(name) : nullptr;
  Engine* engine = Engine::current();
  // These cases finish before returning: an unknown name gives null, and the rest go through
  // LoadAsset. An asset already in its slot needs no worker.
  if (!a || !engine || a->type == AssetType::Scene || loaded_[indexOf(*a)]) {
    req->complete(a ? LoadAsset(a->name) : nullptr);
    return req;
  }
  std::weak_ptr<MainThreadQueue> queue = engine->mainThreadQueueHandle();
  Ref<AssetBundle> self(this);
  // The job takes its own copy of the table entry and a share of the archive, so the bundle may be
  // unloaded while decoding runs.
  AssetWorker::post([req, self, archive = archive_, asset = *a, index = indexOf(*a), file = label(*a), queue] {
    auto d = std::make_shared<DecodedAsset>();
    std::string error;
    try {
      *d = AssetDecoder::decode(asset, archive->entry(asset.entry), file);
    } catch (const std::exception& e) {
      error = e.what();
    }
    auto q = queue.lock();
    if (!q) return;  // the engine is gone
    q->post([req, self, asset, index, d, error] {
      AssetBundle* b = self.get();
      // The bundle went away during decoding; the request ends with null and nothing is logged.
      if (!b) {
        req->complete(nullptr);
        return;
      }
      if (!error.empty()) {
        Log::error(error);
        req->complete(nullptr);
        return;
      }
      // Another load may have filled the slot while the worker was busy. Its object is used and
      // this result is dropped, so all requesters hold the same one.
      if (const auto& slot = b->loaded_[index]; slot && slot->isAlive()) {
        req->complete(slot.get());
        return;
      }
      b->loaded_[index].reset();
      try {
        req->complete(b->adoptDecoded(asset, index, *d));
      } catch (const BundleError& e) {
        Log::error(e.what());
        req->complete(nullptr);
      }
    });
  });
  return req;
}

void AssetBundle::registerScenes() {
  Engine* engine = Engine::current();
  if (!engine) return;
  // Remembered so that Unload touches only the engine these scenes were registered with.
  sceneEngine_ = engine;
  // The scene manager may keep the callback longer than the bundle lives, so the callback holds a
  // Ref and throws once the bundle is gone.
  Ref<AssetBundle> self(this);
  for (const auto& a : archive_->toc().assets) {
    if (a.type != AssetType::Scene) continue;
    std::string assetName = a.name;
    engine->sceneManager().registerScene(a.scene, [self, assetName](Scene& scene) {
      AssetBundle* b = self.get();
      if (!b) throw BundleError("the bundle of scene \"" + assetName + "\" was unloaded");
      b->buildScene(assetName, scene);
    });
    registry().sceneOwners[a.scene] = this;
    scenes_.push_back(a.scene);
  }
}

// Failures are thrown to whoever is loading the scene, not logged as in LoadAsset.
void AssetBundle::buildScene(const std::string& assetName, Scene& scene) {
  const TocAsset* a = find(assetName);
  if (!a) throw BundleError(path_ + ": no scene " + assetName);
  // Parsing reads a view into these bytes, so `text` must stay in scope until it is done.
  auto text = archive_->entry(a->entry);
  auto desc = ObjectDescription::parse(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                                       label(*a), ObjectDescription::Kind::Scene);
  // References are checked before anything is built into the scene.
  desc.check([this](const std::string& p) { return Contains(p) || anyLoadedContains(p); });
  auto resolve = resolverFor(this);
  DescriptionBuilder::build(desc, &scene, nullptr, resolve);
  if (desc.hasLightmaps()) {
    // The list is shared by all scenes, so the entries of an earlier one are cleared first. A path
    // that resolves to something other than a texture gives a null entry.
    auto& list = LightmapSettings::lightmaps();
    list.clear();
    for (const auto& m : desc.lightmaps())
      list.push_back(
          {dynamic_cast<Texture*>(resolve(m.color)), m.dir.empty() ? nullptr : dynamic_cast<Texture*>(resolve(m.dir))});
  }
}

// A destroy that doesn't come from Unload leaves the bundle in the registry; the flag makes the
// next sweep unload it properly.
void AssetBundle::destroyNow() {
  if (!unloading_) registry().destroyedOutside = true;
  Object::destroyNow();
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  Registry& r = registry();
  auto it = std::find_if(r.loaded.begin(), r.loaded.end(), [this](auto& b) { return b.get() == this; });
  // A bundle that is already unloaded is no longer in the list, so a second call does nothing.
  if (it == r.loaded.end()) return;
  auto assets = std::move(loaded_);
  loaded_.clear();
  for (auto& obj : assets) {
    if (!obj) continue;
    if (unloadAllLoadedObjects) {
      Object::DestroyImmediate(obj.get());
    } else if (obj->isAlive()) {
      // The slot held the bundle's share of the object; handing it to the orphans keeps a living
      // asset usable after the bundle is gone.
      r.orphans.push_back(std::move(obj));
    }
  }
  for (const auto& s : scenes_) {
    auto owner = r.sceneOwners.find(s);
    // A later bundle may have registered the same scene name; its entry must stay.
    if (owner == r.sceneOwners.end() || owner->second != this) continue;
    r.sceneOwners.erase(owner);
    if (Engine* e = Engine::current(); e && e == sceneEngine_) e->sceneManager().registerScene(s, nullptr);
  }
  scenes_.clear();
  r.byKey.erase(key_);
  r.byName.erase(toc().name);
  // Set before the destroy call, so destroyNow doesn't report this as a destruction from outside.
  unloading_ = true;
  Object::DestroyImmediate(this);
  // Moved out before the erase, which would otherwise free the bundle while its own method is
  // still running.
  r.graveyard.push_back(std::move(*it));
  r.loaded.erase(it);
}

void AssetBundleCreateRequest::complete(AssetBundle* bundle) {
  // Stored before finish(), so the result is in place for whatever finish() sets off.
  bundle_ = Ref<AssetBundle>(bundle);
  finish();
}

void AssetBundleRequest::complete(Object* asset) {
  asset_ = Ref<Object>(asset);
  finish();
}

}  // namespace engine
