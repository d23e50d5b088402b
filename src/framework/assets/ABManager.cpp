/*
 * Takes bundle requests through one coroutine path: wait for the manifest, join a load already
 * under way or open the file, load the dependencies, register the result, then answer the queued
 * callbacks. Init starts the manifest load that this path waits for; LoadAssetBundlePC bypasses
 * it. Loaded bundles, cached assets, running loads, waiting callbacks and pins sit in separate
 * containers keyed by bundle name. A dependency goes through the same path and then records its
 * parent's name as a reference, which holds off its disposal. DisposeBundle walks the same links
 * downwards, dropping those references before it unloads the bundle itself.
 */
#include "framework/assets/ABManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/AsyncOperation.h"
#include "engine/Log.h"
#include "framework/assets/ABManifestLoader.h"
#include "framework/assets/BundleRequest.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/platform/SDKInterface.h"

namespace vastmoor {

void ABManager::startTask(engine::Task task) { TaskProxy::Run(std::move(task), "ABManager"); }

void ABManager::Init(std::function<void()> callBack) {
  _offset = static_cast<uint64_t>(SDKInterface::Instance().assetBundleOffset());
  startTask(ABManifestLoader::Instance().LoadManifest(std::move(callBack)));
}

// Finds only bundles registered under a lower-case name, because the loading methods store the
// name exactly as passed: "UI/Main" is looked up here as "ui/main". Only A to Z are changed, so
// other bytes, such as those of UTF-8 text, stay intact in any locale.
engine::AssetBundle* ABManager::GetAssetBundle(const std::string& name) const {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  auto it = loadedBundles.find(lower);
  return it == loadedBundles.end() ? nullptr : it->second.GetBundle();
}

std::string ABManager::ChangeToHashBundleName(const std::string& abName, const std::string&) const { return abName; }

std::string ABManager::GetBundlePath(const std::string& bundleName) const {
  return FileUtil::Instance().GetResPath(bundleName);
}

void ABManager::LoadBundle(const std::string& bundleName, BundleCallback callBack) {
  if (auto it = loadedBundles.find(bundleName); it != loadedBundles.end()) {
    if (callBack) callBack(it->second.GetBundle());
    return;
  }
  startTask(LoadAssetBundle(bundleName, std::move(callBack)));
}

// Tries the cached asset first, then the loaded bundle, and only then starts a load. That load's
// callback enters this method again; finishLoad has registered the bundle by then, so the second
// pass ends in LoadAssetFromBundle instead of loading once more.
void ABManager::LoadSingleObject(const std::string& bundleName, const std::string& resName, ObjectCallback callBack) {
  if (auto it = loadedAssets.find(bundleName); it != loadedAssets.end()) {
    if (engine::Object* asset = it->second.GetAsset(resName)) {
      if (callBack) callBack(asset);
      return;
    }
  }
  if (loadedBundles.contains(bundleName)) {
    LoadAssetFromBundle(bundleName, resName, std::move(callBack));
    return;
  }
  // The names are captured by value because the load can outlive the caller's strings.
  startTask(LoadAssetBundle(bundleName, [this, bundleName, resName, callBack](engine::AssetBundle* bundle) {
    if (bundle) LoadSingleObject(bundleName, resName, callBack);
  }));
}

void ABManager::LoadAssetFromBundle(const std::string& bundleName, const std::string& resName,
                                    ObjectCallback callBack) {
  auto it = loadedBundles.find(bundleName);
  if (it == loadedBundles.end()) {
    if (callBack) callBack(nullptr);
    return;
  }
  engine::Object* asset = it->second.LoadObj(resName);
  if (!asset) {
    GameDebug::LogError("no res \"" + resName + "\" in bundle \"" + bundleName + "\"");
    return;
  }
  // Cached under the bundle's name so that the next LoadSingleObject for it returns without asking
  // the bundle, until DisposeResObj drops the entry.
  loadedAssets[bundleName].AddAsset(resName, asset);
  if (callBack) callBack(asset);
}

engine::Task ABManager::LoadAssetBundle(std::string abName, BundleCallback callBack) {
  return loadBundle(std::move(abName), std::move(callBack), false);
}

engine::Task ABManager::LoadAssetBundleWebGL(std::string abName, BundleCallback callBack) {
  return loadBundle(std::move(abName), std::move(callBack), true);
}

engine::Task ABManager::waitForManifest(std::string abName) {
  ABManifestLoader& loader = ABManifestLoader::Instance();
  bool warned = false;
  // A failed manifest does not end the wait: the loop keeps yielding a frame at a time until some
  // later manifest load succeeds.
  while (!loader.IsLoaded()) {
    if (!warned && loader.HasFailed()) {
      GameDebug::LogWarning("bundle " + abName + " waits for the bundle manifest, which failed to load");
      warned = true;
    }
    co_await engine::NextFrame{};
  }
}

// The strings and the callback are taken by value because the coroutine frame lives on across
// suspensions, when a caller's reference could already be gone.
engine::Task ABManager::loadBundle(std::string abName, BundleCallback callBack, bool web) {
  if (!ABManifestLoader::Instance().IsLoaded()) co_await waitForManifest(abName);
  // Queued before the check for a running load, so that a joining requester is answered by that
  // load's finishLoad. Tickets start at 1, so 0 stands for "nothing queued" and matches no entry
  // in answerFailed.
  const std::uint64_t ticket = callBack ? queueCallback(abName, callBack) : 0;
  if (auto it = loadingIndex_.find(abName); it != loadingIndex_.end()) {
    // The load under way answers this requester too: wait for its end, not polling the list.
    std::shared_ptr<engine::AsyncOperation> done = it->second.done;
    // The local shared pointer keeps the operation alive after stopLoading has erased the index
    // entry it came from.
    co_await engine::WaitUntil{done};
    co_return;
  }
  // There is no suspension between the check above and this call, so on the main thread two
  // requests cannot both start the same name.
  startLoading(abName);
  // A cycle would have this load wait on itself: the manifest is outside input.
  if (auto cycle = ABManifestLoader::Instance().FindCycle(abName); !cycle.empty()) {
    std::string path;
    for (const auto& name : cycle) path += (path.empty() ? "" : " -> ") + name;
    GameDebug::LogError("dependency cycle " + path + " in the bundle manifest, cannot load " + abName);
    stopLoading(abName);
    // The list is moved out and its entry erased before the calls, so a callback that requests the
    // bundle again queues into a new list, not the one being walked. Unlike answerFailed, this
    // answers everyone waiting for the name.
    std::vector<Waiting> waiting;
    if (auto it = abCallbacks.find(abName); it != abCallbacks.end()) {
      waiting = std::move(it->second);
      abCallbacks.erase(it);
    }
    for (const auto& w : waiting)
      if (w.callBack) w.callBack(nullptr);
    co_return;
  }
  const std::string url = GetBundlePath(abName);
  if (!web && url.empty()) {
    stopLoading(abName);
    answerFailed(abName, ticket, callBack);
    co_return;
  }
  auto req = web ? SendBundleRequest(url) : engine::AssetBundle::LoadFromFileAsync(url);
  co_await engine::WaitUntil{req};
  engine::Ref<engine::AssetBundle> bundle(req->assetBundle());
  if (!bundle) {
    GameDebug::LogError("assetbundle==null, url=" + url);
    answerFailed(abName, ticket, callBack);
    stopLoading(abName);
    co_return;
  }
  if (loadedBundles.contains(abName)) {
    answerFailed(abName, ticket, callBack);
    stopLoading(abName);
    co_return;
  }
  co_await finishLoad(abName, bundle);
}

std::uint64_t ABManager::queueCallback(const std::string& name, BundleCallback callBack) {
  const std::uint64_t ticket = nextTicket_++;
  abCallbacks[name].push_back({ticket, std::move(callBack)});
  return ticket;
}

void ABManager::answerFailed(const std::string& name, std::uint64_t ticket, const BundleCallback& callBack) {
  if (auto it = abCallbacks.find(name); it != abCallbacks.end()) {
    // Matched by ticket because two std::function objects cannot be compared. With tickets 4 and 7
    // queued, a failed load holding 4 removes only that one, and 7 stays for a later load.
    std::erase_if(it->second, [ticket](const Waiting& w) { return w.ticket == ticket; });
    if (it->second.empty()) abCallbacks.erase(it);
  }
  if (callBack) callBack(nullptr);
}

engine::Task ABManager::finishLoad(std::string abName, engine::Ref<engine::AssetBundle> bundle) {
  ABRelation relation(abName, bundle.get(), true);
  try {
    relation.depedenceBundle = ABManifestLoader::Instance().GetDependencies(abName);
  } catch (const std::exception&) {
    // Nothing will own the opened file: close it, or the next load of it is refused.
    bundle->Unload(false);
    stopLoading(abName);  // lets the waiting requesters end; their callbacks stay queued
    throw;
  }
  // Each dependency gets this bundle's name as a reference, either here when it is already loaded
  // or in LoadAssetBundleDependences after its load. One that fails to load gets no reference and
  // does not stop this bundle from being registered.
  for (const std::string& dep : relation.GetDependences()) {
    if (auto it = loadedBundles.find(dep); it != loadedBundles.end())
      it->second.AddRefference(abName);
    else
      co_await LoadAssetBundleDependences(dep, abName);
  }
  // Registered before the callbacks run, because they may look the bundle up by name, as the one
  // from LoadSingleObject does.
  loadedBundles.insert_or_assign(abName, std::move(relation));
  if (GameDebug::DEBUG) GameDebug::Log("LoadAssetBundle----Success!abName=" + abName);
  if (auto it = abCallbacks.find(abName); it != abCallbacks.end()) {
    std::vector<Waiting> waiting = std::move(it->second);
    abCallbacks.erase(it);
    for (const auto& w : waiting)
      if (w.callBack) w.callBack(bundle.get());
  }
  stopLoading(abName);
}

engine::Task ABManager::LoadAssetBundleDependences(std::string abName, std::string refName) {
  if (!loadedBundles.contains(abName)) co_await LoadAssetBundle(abName, {});
  if (refName.empty()) co_return;
  // Looked up again after the load, since a failed load leaves nothing registered to add the
  // reference to.
  if (auto it = loadedBundles.find(abName); it != loadedBundles.end()) it->second.AddRefference(refName);
}

void ABManager::LoadPCLoadingBundle(const std::string& bundleName, BundleCallback callBack) {
  startTask(LoadAssetBundlePC(bundleName, std::move(callBack)));
}

// On failure this only logs; the callback runs only with a bundle.
engine::Task ABManager::LoadAssetBundlePC(std::string abName, BundleCallback callBack) {
  const std::string path = (std::filesystem::current_path() / abName).string();
  auto req = engine::AssetBundle::LoadFromFileAsync(path);
  co_await engine::WaitUntil{req};
  engine::AssetBundle* bundle = req->assetBundle();
  if (!bundle) {
    GameDebug::LogError("assetbundleLoading==null, url=" + path);
    co_return;
  }
  if (callBack) callBack(bundle);
}

void ABManager::DisposeResObj(const std::string& bundleName, const std::string& resName) {
  auto it = loadedAssets.find(bundleName);
  if (it == loadedAssets.end()) return;
  it->second.ReleaseAsset(resName);
  // An entry goes with its last asset, so this method leaves no empty ones behind.
  if (it->second.empty()) loadedAssets.erase(it);
}

void ABManager::DisposeResObj(const std::string& bundleName) {
  auto it = loadedAssets.find(bundleName);
  if (it == loadedAssets.end()) return;
  it->second.ReleaseAllAssets();
  loadedAssets.erase(it);
}

void ABManager::DisposeAllObj() {
  // The names are copied first because DisposeResObj erases from loadedAssets, which would
  // invalidate an iterator walking it.
  std::vector<std::string> names;
  for (const auto& [name, assets] : loadedAssets) names.push_back(name);
  for (const auto& name : names) DisposeResObj(name);
  loadedAssets.clear();
}

// If A and C both depend on B, disposing A takes A off B's references, but B stays because C is
// still listed. Disposing C later empties the list, and B is unloaded with it unless pinned.
void ABManager::DisposeBundle(const std::string& bundleName, bool removeAll, bool) {
  auto it = loadedBundles.find(bundleName);
  if (it == loadedBundles.end()) return;
  // A bundle that stays keeps its hold on its dependencies: releasing them first would let
  // removeAll destroy their objects under a live bundle.
  if (!it->second.GetRefference().empty() || pinned(bundleName)) return;
  // The names form the stack of calls in progress; a cycle that leads back to one of them stops
  // here instead of recursing without end.
  if (std::find(disposing_.begin(), disposing_.end(), bundleName) != disposing_.end()) return;
  disposing_.push_back(bundleName);
  const std::vector<std::string> deps = it->second.GetDependences();
  for (const std::string& dep : deps) {
    auto d = loadedBundles.find(dep);
    if (d == loadedBundles.end()) continue;
    d->second.RemoveReference(bundleName);
    if (d->second.GetRefference().empty() && !pinned(dep)) DisposeBundle(dep, removeAll, false);
  }
  disposing_.pop_back();
  // Searched again because the nested calls erase from the map and could have removed this entry,
  // leaving the old iterator dangling.
  it = loadedBundles.find(bundleName);
  if (it == loadedBundles.end()) return;
  it->second.Dispose(removeAll);
  loadedBundles.erase(it);
}

// Ignores references and pins, and drops the pins too.
void ABManager::DisposeAllBundle() {
  for (auto& [name, relation] : loadedBundles) relation.Dispose(true);
  loadedBundles.clear();
  bundleRef.clear();
}

void ABManager::DisposeAllBundleAndRes() {
  DisposeAllObj();
  DisposeAllBundle();
  ABManifestLoader::Instance().UnloadManifest();
}

// Sets the count rather than adding to it: 2 followed by 1 leaves 1. Removing a pin unloads
// nothing by itself; it only lets a later DisposeBundle through.
void ABManager::SetBundleRefCount(const std::string& abName, int32_t num) {
  if (num != 0)
    bundleRef[abName] = num;
  else
    bundleRef.erase(abName);
}

void ABManager::DumpAllAssets() const {
  for (const auto& [name, assets] : loadedAssets) {
    GameDebug::Log(name);
    assets.DumpAllAssets();
    GameDebug::Log("\n");
  }
}

void ABManager::DumpAllBundles() const {
  for (const auto& [name, relation] : loadedBundles) GameDebug::Log(name);
}

void ABManager::DumpAllUsedFiles(bool needSort) {
  // Sorts the public list itself, so the new order remains after the dump.
  if (needSort) std::sort(usedAbFiles.begin(), usedAbFiles.end());
  std::ofstream out(UsedFilesPath, std::ios::binary | std::ios::trunc);
  for (const auto& name : usedAbFiles) out << name << '\n';
  // Flushed before the check so that a failure to write buffered data is noticed as well as a
  // failure to open the file.
  out.flush();
  if (!out) throw std::runtime_error("DumpAllUsedFiles: cannot write " + UsedFilesPath);
}

bool ABManager::pinned(const std::string& name) const {
  auto it = bundleRef.find(name);
  return it != bundleRef.end() && it->second > 0;
}

bool ABManager::isLoading(const std::string& name) const { return loadingIndex_.contains(name); }

// The position is the list's size before the push, which is the index the name is about to get.
// The name must not be loading already: emplace would keep the old entry while the list gained a
// duplicate.
void ABManager::startLoading(const std::string& name) {
  loadingIndex_.emplace(name, Loading{loadingBundles.size(), std::make_shared<engine::AsyncOperation>()});
  loadingBundles.push_back(name);
}

// The list's order means nothing: the last name takes the removed one's place, so a
// thousand loads under way cost no walk over the list.
void ABManager::stopLoading(const std::string& name) {
  auto it = loadingIndex_.find(name);
  if (it == loadingIndex_.end()) return;
  const std::size_t at = it->second.at;
  // Moved out before the erase destroys the entry, and finished last, so that whatever it wakes
  // finds the name no longer listed as loading.
  std::shared_ptr<engine::AsyncOperation> done = std::move(it->second.done);
  loadingIndex_.erase(it);
  // With [a, b, c], stopping a moves c to position 0 and records that in c's entry, leaving [c,
  // b]. When the name is already last this is skipped; otherwise the index lookup by name would
  // bring back the entry just erased.
  if (at + 1 != loadingBundles.size()) {
    loadingBundles[at] = std::move(loadingBundles.back());
    loadingIndex_[loadingBundles[at]].at = at;
  }
  loadingBundles.pop_back();
  done->finish();
}

void ABManager::ResetForTests() {
  _maxLoadNum = 10;
  loadedAssets.clear();
  loadedBundles.clear();
  loadingBundles.clear();
  loadingIndex_.clear();
  abCallbacks.clear();
  nextTicket_ = 1;
  _offset = 0;
  bundleRef.clear();
  usedAbFiles.clear();
  disposing_.clear();
}

}  // namespace vastmoor
