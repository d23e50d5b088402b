#pragma once
// Loads asset bundles with every bundle they depend on, keeps each loaded bundle with its
// dependency and reference lists, hands out assets and remembers them per bundle, and
// unloads bundles and assets following references and the scripts' pins. Concurrent
// requests for one bundle are merged: the first loads, the later ones are answered by it.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Task.h"
#include "engine/assets/AssetBundle.h"
#include "framework/assets/ABRelation.h"
#include "framework/assets/BundleAssets.h"
#include "framework/boot/Singleton.h"

namespace vastmoor {

class ABManager : public Singleton<ABManager> {
 public:
  using BundleCallback = std::function<void(engine::AssetBundle*)>;
  using ObjectCallback = std::function<void(engine::Object*)>;

  // Where DumpAllUsedFiles writes (a desktop diagnostic; elsewhere a file of that name in
  // the working folder).
  static inline std::string UsedFilesPath = "E:\\allFiles.txt";

  // Written out by DumpAllUsedFiles; the manager itself adds nothing.
  std::vector<std::string> usedAbFiles;

  // Stores the bundle data offset and starts the manifest load on TaskProxy; callBack runs
  // on the main thread when that load ends, whatever its outcome.
  void Init(std::function<void()> callBack);
  void SetMaxLoadNum(int32_t num) { _maxLoadNum = num; }

  // The bundle registered under the lower-cased name, or null.
  engine::AssetBundle* GetAssetBundle(const std::string& name) const;
  std::string ChangeToHashBundleName(const std::string& abName, const std::string& tag) const;
  std::string GetBundlePath(const std::string& bundleName) const;

  // At once when loaded, else through a load on TaskProxy.
  void LoadBundle(const std::string& bundleName, BundleCallback callBack);
  // Never calls back when the bundle cannot be loaded or lacks the asset.
  void LoadSingleObject(const std::string& bundleName, const std::string& resName, ObjectCallback callBack);
  void LoadAssetFromBundle(const std::string& bundleName, const std::string& resName, ObjectCallback callBack);

  // The bundle with its dependencies, each loaded one after another, once the manifest is.
  engine::Task LoadAssetBundle(std::string abName, BundleCallback callBack);
  engine::Task LoadAssetBundleWebGL(std::string abName, BundleCallback callBack);
  engine::Task LoadAssetBundleDependences(std::string abName, std::string refName);
  void LoadPCLoadingBundle(const std::string& bundleName, BundleCallback callBack);
  // A bundle from the working folder, neither registered nor with its dependencies.
  engine::Task LoadAssetBundlePC(std::string abName, BundleCallback callBack);

  void DisposeResObj(const std::string& bundleName, const std::string& resName);
  void DisposeResObj(const std::string& bundleName);
  void DisposeAllObj();
  // Unloads the bundle and the dependencies only it used, unless referenced or pinned.
  // changeToHash has no effect.
  void DisposeBundle(const std::string& bundleName, bool removeAll, bool changeToHash);
  void DisposeAllBundle();
  void DisposeAllBundleAndRes();
  // A positive count pins the bundle; 0 removes the pin.
  void SetBundleRefCount(const std::string& abName, int32_t num);

  void DumpAllAssets() const;
  void DumpAllBundles() const;
  // Throws std::runtime_error when the file cannot be written.
  void DumpAllUsedFiles(bool needSort);

  const std::map<std::string, BundleAssets>& assets() const { return loadedAssets; }
  const std::map<std::string, ABRelation>& bundles() const { return loadedBundles; }
  const std::vector<std::string>& loading() const { return loadingBundles; }
  // A requester's callback, with the ticket its load uses to take it back out on failure.
  struct Waiting {
    std::uint64_t ticket;
    BundleCallback callBack;
  };
  const std::map<std::string, std::vector<Waiting>>& callbacks() const { return abCallbacks; }
  const std::map<std::string, int32_t>& pins() const { return bundleRef; }

  // Back to the state of a fresh process (tests); the engine's bundles stay loaded.
  void ResetForTests();

 private:
  friend class Singleton<ABManager>;
  ABManager() = default;

  static void startTask(engine::Task task);
  bool pinned(const std::string& name) const;
  bool isLoading(const std::string& name) const;
  void startLoading(const std::string& name);
  void stopLoading(const std::string& name);
  std::uint64_t queueCallback(const std::string& name, BundleCallback callBack);
  // A failed load answers its own requester with null, once, and takes it off the queue;
  // the other requesters stay queued for a later load.
  void answerFailed(const std::string& name, std::uint64_t ticket, const BundleCallback& callBack);
  // Waits a frame at a time for the manifest, with one warning once it is known to have failed.
  engine::Task waitForManifest(std::string abName);
  // A load by file (web false) or by bundle request.
  engine::Task loadBundle(std::string abName, BundleCallback callBack, bool web);
  // The end of a load: dependencies one after another, registration, the waiting callbacks.
  engine::Task finishLoad(std::string abName, engine::Ref<engine::AssetBundle> bundle);

  int32_t _maxLoadNum = 10;
  std::map<std::string, BundleAssets> loadedAssets;
  std::map<std::string, ABRelation> loadedBundles;
  std::vector<std::string> loadingBundles;
  struct Loading {
    std::size_t at;                                // position in loadingBundles
    std::shared_ptr<engine::AsyncOperation> done;  // finished when the load ends, either way
  };
  std::unordered_map<std::string, Loading> loadingIndex_;
  std::map<std::string, std::vector<Waiting>> abCallbacks;
  std::uint64_t nextTicket_ = 1;
  uint64_t _offset = 0;
  std::map<std::string, int32_t> bundleRef;
  std::vector<std::string> disposing_;  // guards DisposeBundle against dependency cycles
};

}  // namespace vastmoor
