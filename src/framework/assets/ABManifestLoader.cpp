#include "framework/assets/ABManifestLoader.h"

#include <stdexcept>

#include "framework/assets/BundleRequest.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"

namespace vastmoor {

engine::Task ABManifestLoader::LoadManifest(std::function<void()> callBack) {
  const std::string path = FileUtil::Instance().GetResPath(kManifestBundle);
  engine::AssetBundle* bundle = nullptr;
  if (!path.empty()) {  // an empty path was already reported by the lookup
    auto req = engine::AssetBundle::LoadFromFileAsync(path);
    co_await engine::WaitUntil{req};
    bundle = req->assetBundle();
  }
  manifestBundle = bundle;
  if (!bundle) {
    GameDebug::LogError("manifestBundle == null");
  } else {
    readManifest(bundle);
    _isLoaded = true;
    GameDebug::Log("manifest load complete");
  }
  if (callBack) callBack();
}

engine::Task ABManifestLoader::LoadManifestWebGL(std::function<void()> callBack) {
  const std::string path = FileUtil::Instance().GetResPath(kManifestBundle);
  auto req = SendBundleRequest(path);
  co_await engine::WaitUntil{req};
  engine::AssetBundle* bundle = req->assetBundle();
  manifestBundle = bundle;
  if (!bundle) {
    GameDebug::LogError("manifestBundle == null, path=" + path);
  } else {
    readManifest(bundle);
    SaveAssetBundleHash();
    _isLoaded = true;
    GameDebug::Log("manifest load complete");
  }
  if (callBack) callBack();
}

void ABManifestLoader::readManifest(engine::AssetBundle* bundle) {
  assetManifest = dynamic_cast<engine::AssetBundleManifest*>(bundle->LoadAsset(kManifestAsset));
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
    const std::size_t dot = listed.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::size_t cut = hasExtension ? 36 : 33;
    if (listed.size() < cut) continue;
    std::string plain = listed.substr(0, listed.size() - cut);
    if (hasExtension) plain += ".ab";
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
  if (!b) return;
  b->Unload(true);
  manifestBundle = nullptr;
  abNameToHash.clear();
}

void ABManifestLoader::ResetForTests() {
  _isLoaded = false;
  assetManifest = nullptr;
  manifestBundle = nullptr;
  abNameToHash.clear();
}

}  // namespace vastmoor
