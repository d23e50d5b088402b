#pragma once
// A second source of Lua text: sources stored as text assets in Lua bundles, found through
// the map "LuaFileMap.txt" of the first bundle "lua/all.ab". Call LoadLogin, then LoadAll,
// then GetFileBytes and ClearFileAssets. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "framework/boot/Singleton.h"
#include "framework/files/XXTEA.h"

namespace vastmoor {

class LuaFileManager : public Singleton<LuaFileManager> {
 public:
  using BundleCallback = std::function<void(engine::AssetBundle*)>;

  static constexpr const char* kMapBundle = "lua/all.ab";
  static constexpr const char* kMapFile = "LuaFileMap.txt";

  // Loads "lua/all.ab" and reads its map; callback runs once the map is read.
  void LoadLogin(std::function<void()> callback);
  // Loads every other Lua bundle at once; callback runs when the last one finished.
  void LoadAll(std::function<void()> callback);
  // Stores the bundle (null when it failed) and calls back with it.
  engine::Task LoadAB(std::string abName, BundleCallback callback);
  // The source of a module ("a.b"); null with an error line when its asset is missing.
  // Throws std::runtime_error for a name the map lacks and for a second request before
  // ClearFileAssets.
  std::optional<Bytes> GetFileBytes(const std::string& fileName);
  void ClearFileAssets(const std::string& fileName);

  // The map's text read as the map: a JSON object of texts; nlohmann::json::exception otherwise.
  static std::map<std::string, std::string> ParseFileMap(std::string_view text);
  // The bundle names a map lists ("TotalABNum", then the keys 1 to n); std::runtime_error
  // naming what is wrong otherwise.
  static std::vector<std::string> BundleNamesOf(const std::map<std::string, std::string>& map);

  const std::map<std::string, engine::Ref<engine::AssetBundle>>& bundles() const { return luaBundls; }
  const std::map<std::string, std::string>& fileMap() const { return fileToAbMap; }
  const std::vector<std::string>& bundleNames() const { return _bundleNames; }
  int32_t loadedCount() const { return _loadedCount; }
  const std::map<std::string, engine::Ref<engine::TextAsset>>& handedOut() const { return loadedAssets; }

  // Back to the state of a fresh process (tests).
  void ResetForTests();

 private:
  friend class Singleton<LuaFileManager>;
  LuaFileManager() = default;

  static void startTask(engine::Task task);
  void readMap(engine::AssetBundle* bundle);
  std::string assetOf(const std::string& fileName) const;

  std::map<std::string, engine::Ref<engine::AssetBundle>> luaBundls;
  std::string _filePrefix = "Assets/Game/Src/LuaTxt/";
  std::string _extension = ".lua.txt";
  int32_t _loadedCount = 0;
  std::vector<std::string> _bundleNames;
  std::map<std::string, std::string> fileToAbMap;
  std::map<std::string, engine::Ref<engine::TextAsset>> loadedAssets;
};

}  // namespace vastmoor
