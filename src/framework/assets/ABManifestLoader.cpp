/*
 * Fetches the manifest bundle through one of two coroutines, which differ in how the request is
 * made and in whether the hash map is filled. Both hand their result to finish(), which stores the
 * bundle, sets the flags and reads the manifest asset, and only afterwards run the caller's
 * callback. Dependency queries are answered from assetManifest and name lookups from abNameToHash.
 * A load can count as complete without a manifest asset, so the loaded flag alone does not promise
 * that GetDependencies will succeed.
 */
#include "framework/assets/ABManifestLoader.h"

#include <stdexcept>

#include "framework/assets/BundleRequest.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"

namespace vastmoor {

// The callback is taken by value, so it lives in the coroutine frame and is still valid after the
// wait.
engine::Task ABManifestLoader::LoadManifest(std::function<void()> callBack) {
  const std::string path = FileUtil::Instance().GetResPath(kManifestBundle);
  engine::AssetBundle* bundle = nullptr;
  if (!path.empty()) {  // an empty path was already reported by the lookup
    auto req = engine::AssetBundle::LoadFromFileAsync(path);
    co_await engine::WaitUntil{req};
    bundle = req->assetBundle();
  }
  // With an empty path the bundle is still null here, so the load takes the same failure route as
  // a file that gave no bundle.
  finish(bundle, "manifestBundle == null", false);
  if (callBack) callBack();
}

engine::Task ABManifestLoader::LoadManifestWebGL(std::function<void()> callBack) {
  const std::string path = FileUtil::Instance().GetResPath(kManifestBundle);
  auto req = SendBundleRequest(path);
  co_await engine::WaitUntil{req};
  finish(req->assetBundle(), "manifestBundle == null, path=" + path, true);
  if (callBack) callBack();
}

void ABManifestLoader::finish(engine::AssetBundle* bundle, const std::string& failureLine, bool saveHashes) {
  manifestBundle = bundle;
  // Rewritten by each load, so a later success clears an earlier failure. A failure leaves
  // _isLoaded as it was.
  failed_ = !bundle;
  if (!bundle) {
    GameDebug::LogError(failureLine);
    return;
  }
  // Must come before SaveAssetBundleHash, which reads assetManifest and does nothing while it is
  // null.
  readManifest(bundle);
  if (saveHashes) SaveAssetBundleHash();
  _isLoaded = true;
  GameDebug::Log("manifest load complete");
}

void ABManifestLoader::readManifest(engine::AssetBundle* bundle) {
  // A manifest asset that does not decode has had its error line already.
  const bool present = bundle->Contains(kManifestAsset);
  engine::Object* asset = bundle->LoadAsset(kManifestAsset);
  assetManifest = dynamic_cast<engine::AssetBundleManifest*>(asset);
  // Logs when the asset is absent, or when it loaded but has another type. An asset that is
  // present yet loads as null stays silent here.
  if (!assetManifest && (!present || asset))
    GameDebug::LogError(std::string("the manifest bundle has no asset \"") + kManifestAsset +
                        "\" of the manifest type; bundles cannot be loaded");
}

std::vector<std::string> ABManifestLoader::FindCycle(const std::string& name) const {
  engine::AssetBundleManifest* m = assetManifest.get();
  return m ? m->FindCycle(name) : std::vector<std::string>{};
}

std::vector<std::string> ABManifestLoader::GetDependencies(const std::string& name) const {
  engine::AssetBundleManifest* m = assetManifest.get();
  if (!m) throw std::runtime_error("GetDependencies(" + name + "): no bundle manifest is loaded");
  return m->GetAllDependencies(name);
}

void ABManifestLoader::SaveAssetBundleHash() {
  engine::AssetBundleManifest* m = assetManifest.get();
  if (!m) return;
  for (const std::string& listed : m->GetAllAssetBundles()) {
    // stem_<32 hex>.ab or stem_<32 hex>: cut the hash (and put the extension back).
    const std::size_t slash = listed.rfind('/');
    // A dot counts as an extension only after the last slash, so a dot in a folder name is
    // ignored.
    const std::size_t dot = listed.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // 33 is the underscore plus 32 hash characters; 36 adds the three of ".ab". A listed
    // "ui/main_<32 hex>.ab" has 43 characters, keeps the first 7 ("ui/main") and is mapped from
    // "ui/main.ab".
    const std::size_t cut = hasExtension ? 36 : 33;
    // Without this check the unsigned subtraction below would wrap around for short names.
    if (listed.size() < cut) continue;
    std::string plain = listed.substr(0, listed.size() - cut);
    if (hasExtension) plain += ".ab";
    // If two listed names shorten to the same plain name, the later one wins.
    abNameToHash[plain] = listed;
  }
}

std::string ABManifestLoader::GetAssetBundleHash(const std::string& name, const std::string& tag) const {
  auto it = abNameToHash.find(name);
  if (it != abNameToHash.end()) return it->second;
  GameDebug::LogError("No Hash, bundle=" + name + ", tag=" + tag);
  return name;
}

void ABManifestLoader::UnloadManifest() {
  engine::AssetBundle* b = manifestBundle.get();
  // Without a bundle nothing is touched, the hash map included.
  if (!b) return;
  b->Unload(true);
  manifestBundle = nullptr;
  abNameToHash.clear();
}

void ABManifestLoader::ResetForTests() {
  _isLoaded = false;
  failed_ = false;
  assetManifest = nullptr;
  manifestBundle = nullptr;
  abNameToHash.clear();
}

}  // namespace vastmoor
