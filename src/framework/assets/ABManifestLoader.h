#pragma once
// Loads the manifest bundle "AssetBundles" once at start-up and answers which bundles a
// bundle depends on; keeps the plain-name to hashed-name map of hashed builds.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "framework/boot/Singleton.h"

namespace vastmoor {

class ABManifestLoader : public Singleton<ABManifestLoader> {
 public:
  static constexpr const char* kManifestBundle = "AssetBundles";
  static constexpr const char* kManifestAsset = "AssetBundleManifest";

  // From the file found through the resource search folders; callBack runs in both outcomes.
  engine::Task LoadManifest(std::function<void()> callBack);
  // Through the bundle request; also fills the hash map.
  engine::Task LoadManifestWebGL(std::function<void()> callBack);

  bool IsLoaded() const { return _isLoaded; }
  // True once a load ended without a manifest bundle; bundle loads then wait, and say so.
  bool HasFailed() const { return failed_; }
  // Direct and indirect dependencies in the manifest's order. Throws std::runtime_error
  // when no manifest was read.
  std::vector<std::string> GetDependencies(const std::string& name) const;
  // A dependency cycle reachable from the bundle (x.ab, y.ab, x.ab); empty when there is
  // none or no manifest is loaded.
  std::vector<std::string> FindCycle(const std::string& name) const;
  void SaveAssetBundleHash();
  // The hashed file name; the name itself (with an error line) when it is not mapped.
  std::string GetAssetBundleHash(const std::string& name, const std::string& tag) const;
  // Releases the manifest bundle and everything loaded from it; stays "loaded".
  void UnloadManifest();

  engine::AssetBundleManifest* manifest() const { return assetManifest.get(); }
  engine::AssetBundle* bundle() const { return manifestBundle.get(); }
  const std::map<std::string, std::string>& hashes() const { return abNameToHash; }

  // Back to the state of a fresh process (tests); loaded bundles stay.
  void ResetForTests();

 private:
  friend class Singleton<ABManifestLoader>;
  ABManifestLoader() = default;

  void readManifest(engine::AssetBundle* bundle);

  void finish(engine::AssetBundle* bundle, const std::string& failureLine, bool saveHashes);

  bool _isLoaded = false;
  bool failed_ = false;
  engine::Ref<engine::AssetBundleManifest> assetManifest;
  engine::Ref<engine::AssetBundle> manifestBundle;
  std::map<std::string, std::string> abNameToHash;
};

}  // namespace vastmoor
