#pragma once
// A loaded bundle file. Its assets are made on first load and kept until the bundle is
// unloaded; its scenes are registered with the scene manager by name while it is loaded.
// Main thread only (the async loads do their file work on worker threads).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/assets/AssetBundleRequest.h"
#include "engine/assets/BundleArchive.h"
#include "engine/assets/ComponentFields.h"

namespace engine {

class Engine;
class ObjectDescription;
class Scene;
struct DecodedAsset;

class AssetBundle : public Object {
 public:
  ~AssetBundle() override;

  // Null with an error line naming the file when it is missing, malformed, or already
  // loaded (by path, or another file with the same bundle name).
  static AssetBundle* LoadFromFile(const std::string& path);
  // Reads, unpacks and checks the file on a worker; the result arrives at a later queue
  // step of the engine's frame. Without an engine the load happens at once.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  // `label` stands for the file name in messages.
  static AssetBundle* LoadFromMemory(const Bytes& bytes, const std::string& label);

  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
  // The asset of that path from whichever loaded bundle holds it; null when none does.
  static Object* FindLoadedAsset(const std::string& path);
  static void UnloadAllAssetBundles(bool unloadAllObjects);
  // Frees what bundles unloaded since the last load left behind (the next load does it
  // anyway); only where no caller can still be inside one of their methods.
  static void ReleaseUnloaded();
  // Destroys one asset handed out by a bundle (a later load makes a new one). Templates
  // are refused with an error line; false when the object is not a bundle's asset.
  static bool UnloadAsset(Object* asset);

  // Resolves asset paths for descriptions: this bundle first, then every loaded one.
  static ComponentFields::AssetResolver resolverFor(AssetBundle* own);

  const std::string& path() const { return path_; }
  const BundleToc& toc() const { return archive_->toc(); }

  // Exact asset names first, then regardless of case.
  bool Contains(const std::string& name) const;
  std::vector<std::string> GetAllAssetNames() const;
  std::vector<std::string> GetAllScenePaths() const;

  // The same object on every call until unloaded; null when absent, of a scene, or
  // undecodable (with an error line naming the file).
  Object* LoadAsset(const std::string& name);
  template <class T>
  T* LoadAsset(const std::string& name) {
    return dynamic_cast<T*>(LoadAsset(name));
  }
  // Decodes on a worker; finishes at a later queue step (at once when already loaded).
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name);

  // With true, every asset this bundle handed out is destroyed; with false they stay
  // usable. The bundle itself is destroyed either way.
  void Unload(bool unloadAllLoadedObjects);

 protected:
  void destroyNow() override;

 private:
  struct Registry;
  static Registry& registry();

  AssetBundle(std::string path, std::shared_ptr<const BundleArchive> archive);
  static AssetBundle* adopt(const std::string& path, std::shared_ptr<const BundleArchive> archive);
  static std::string keyOf(const std::string& path);
  static bool refuseDuplicatePath(const std::string& path);

  static bool anyLoadedContains(const std::string& path);
  const TocAsset* find(const std::string& name) const;
  // Wraps a decoded template in its Prefab after checking its asset paths, and keeps it.
  // Throws BundleError for a path no loaded bundle holds.
  Object* adoptDecoded(const TocAsset& a, std::size_t index, DecodedAsset& d);
  Object* keep(std::size_t index, std::shared_ptr<Object> obj);
  std::size_t indexOf(const TocAsset& a) const { return static_cast<std::size_t>(&a - archive_->toc().assets.data()); }
  void registerScenes();
  void buildScene(const std::string& assetName, Scene& scene);
  std::string label(const TocAsset& a) const { return path_ + ": " + a.name; }

  std::string path_;
  std::string key_;
  std::shared_ptr<const BundleArchive> archive_;
  // Asset names to TOC positions, sorted; views into the archive's table. The lower-cased
  // ones are made on the first lookup that needs them.
  std::vector<std::pair<std::string_view, std::size_t>> names_;
  mutable std::vector<std::pair<std::string, std::size_t>> lowerNames_;
  mutable bool lowerNamesMade_ = false;
  std::vector<std::shared_ptr<Object>> loaded_;  // by TOC position
  std::vector<std::string> scenes_;              // names registered by this bundle
  Engine* sceneEngine_ = nullptr;
  bool unloading_ = false;
};

}  // namespace engine
