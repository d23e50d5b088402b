/*
 * Finds Lua modules inside asset bundles in three stages that must run in order. LoadLogin fetches
 * the map bundle and turns its JSON into fileToAbMap and the ordered _bundleNames; LoadAll fetches
 * the remaining names into luaBundls; GetFileBytes then goes from module name to bundle number to
 * bundle to text asset. Loads are coroutines handed to TaskProxy, so results arrive through
 * callbacks. Each asset handed out from a bundle stays in loadedAssets until ClearFileAssets
 * unloads it.
 */
#include "framework/files/LuaFileManager.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "framework/assets/ABManager.h"
#include "framework/assets/BundleRequest.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"

namespace vastmoor {
namespace {

// A decimal map value; throws naming the key when it is not one.
int32_t mapNumber(const std::map<std::string, std::string>& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) throw std::runtime_error("LuaFileManager: the Lua file map has no key \"" + key + "\"");
  int32_t n = 0;
  const std::string& s = it->second;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Parsing stops at the first non-digit, so "12x" yields 12 with no error code; comparing end
  // with the end of the text is what rejects it.
  if (ec != std::errc() || end != s.data() + s.size())
    throw std::runtime_error("LuaFileManager: \"" + key + "\" in the Lua file map is not a number: " + s);
  return n;
}

}  // namespace

void LuaFileManager::startTask(engine::Task task) { TaskProxy::Run(std::move(task), "LuaFileManager"); }

void LuaFileManager::LoadLogin(std::function<void()> callback) {
  // If readMap or BundleNamesOf throws, the callback is not reached, so a caller that gets it can
  // rely on _bundleNames being filled.
  startTask(LoadAB(kMapBundle, [this, callback](engine::AssetBundle* bundle) {
    readMap(bundle);
    _bundleNames = BundleNamesOf(fileToAbMap);
    if (callback) callback();
  }));
}

// Bundle numbers are 1-based keys in the map but 0-based positions in the result. With TotalABNum
// "2", the keys "1" and "2" become elements 0 and 1, the order GetFileBytes indexes by.
std::vector<std::string> LuaFileManager::BundleNamesOf(const std::map<std::string, std::string>& map) {
  const int32_t n = mapNumber(map, "TotalABNum");
  if (n < 0) throw std::runtime_error("LuaFileManager: TotalABNum is negative");
  // Grown name by name: the count is the file's word, and a short map must not buy a huge array.
  std::vector<std::string> names;
  for (int32_t i = 0; i < n; ++i) {
    auto it = map.find(std::to_string(i + 1));
    if (it == map.end())
      throw std::runtime_error("LuaFileManager: TotalABNum is " + std::to_string(n) +
                               " but the Lua file map names no bundle " + std::to_string(i + 1));
    names.push_back(it->second);
  }
  return names;
}

std::map<std::string, std::string> LuaFileManager::ParseFileMap(std::string_view text) {
  auto j = nlohmann::json::parse(text);
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "the Lua file map is not an object", &j);
  std::map<std::string, std::string> map;
  for (auto& [key, value] : j.items()) map[key] = value.get<std::string>();
  return map;
}

void LuaFileManager::readMap(engine::AssetBundle* bundle) {
  const std::string asset = _filePrefix + kMapFile;
  auto* text = bundle ? bundle->LoadAsset<engine::TextAsset>(asset) : nullptr;
  if (!text) throw std::runtime_error("LuaFileManager error, no file : " + asset);
  try {
    fileToAbMap = ParseFileMap(text->view());
  } catch (const nlohmann::json::exception& e) {
    // A parse error leaves fileToAbMap as it was. On a first load that is empty, so LoadLogin then
    // fails in BundleNamesOf on the absent TotalABNum.
    GameDebug::LogError(std::string("JsonException: ") + e.what());
  }
}

void LuaFileManager::LoadAll(std::function<void()> callback) {
  // Element 0 is skipped because LoadLogin fetched it, yet it counts towards the total. With three
  // names the count starts at 1, two loads start, and the second to finish raises it to 3 and
  // fires the callback.
  _loadedCount = 1;  // the map's bundle
  if (_bundleNames.size() < 2) {
    if (callback) callback();
    return;
  }
  const auto total = static_cast<int32_t>(_bundleNames.size());
  for (std::size_t i = 1; i < _bundleNames.size(); ++i) {
    startTask(LoadAB(_bundleNames[i], [this, total, callback](engine::AssetBundle*) {
      if (++_loadedCount == total && callback) callback();
    }));
  }
}

// Both parameters are taken by value because the coroutine outlives the caller's statement and
// still uses them after its suspensions.
engine::Task LuaFileManager::LoadAB(std::string abName, BundleCallback callback) {
  const std::string name = ABManager::Instance().ChangeToHashBundleName(abName, "LuaFileManager");
  const std::string url = FileUtil::Instance().GetResPath(name);
  auto req = SendBundleRequest(url);
  while (!req->isDone()) co_await engine::NextFrame{};
  engine::AssetBundle* bundle = req->assetBundle();
  if (!bundle) GameDebug::LogError("lua file download error, url=" + url);
  // Stored under the plain name rather than the hashed one, since GetFileBytes looks bundles up by
  // the names in the map. The entry is made before the callback so the callback can already use
  // it.
  luaBundls[abName] = bundle;
  // A failed load calls back too, with null; without that LoadAll's count would never reach its
  // total.
  if (callback) callback(bundle);
  LuaInterface::Instance().SetTracebackFunc();
}

std::optional<Bytes> LuaFileManager::GetFileBytes(const std::string& fileName) {
  // This module comes from the engine's resources, so it needs no map or bundle and is not
  // recorded in loadedAssets.
  if (fileName == "StartLoading") {
    auto text = engine::Resources::loadText(fileName);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
  }
  const std::string asset = assetOf(fileName);
  const int32_t number = mapNumber(fileToAbMap, fileName);
  if (number < 1 || static_cast<std::size_t>(number) > _bundleNames.size())
    throw std::runtime_error("LuaFileManager: bundle number " + std::to_string(number) + " of " + fileName +
                             " is not in the Lua file map");
  // A map entry "2" for module "a.b" selects _bundleNames[1]; the range check above keeps number -
  // 1 a valid index.
  const std::string& bundleName = _bundleNames[static_cast<std::size_t>(number - 1)];
  engine::AssetBundle* bundle = nullptr;
  if (auto it = luaBundls.find(bundleName); it != luaBundls.end()) bundle = it->second.get();
  if (!bundle) GameDebug::LogError("lua bundle is not loaded-->" + bundleName + ", luaFile=" + fileName);
  auto* text = bundle ? bundle->LoadAsset<engine::TextAsset>(asset) : nullptr;
  if (!text) {
    GameDebug::LogError("LuaFileManager error, no file : " + asset);
    return std::nullopt;
  }
  if (loadedAssets.contains(fileName))
    throw std::runtime_error("LuaFileManager: " + fileName + " was handed out already and not cleared");
  loadedAssets.emplace(fileName, text);
  return text->bytes();
}

// "a.b" becomes "Assets/Game/Src/LuaTxt/a/b.lua.txt". The map itself is searched with the dotted
// name, not this path.
std::string LuaFileManager::assetOf(const std::string& fileName) const {
  std::string path = fileName;
  for (char& c : path)
    if (c == '.') c = '/';
  return _filePrefix + path + _extension;
}

void LuaFileManager::ClearFileAssets(const std::string& fileName) {
  auto it = loadedAssets.find(fileName);
  if (it == loadedAssets.end()) return;
  if (engine::TextAsset* text = it->second.get()) engine::AssetBundle::UnloadAsset(text);
  // The entry goes even when its reference is null, which lets GetFileBytes hand the module out
  // again.
  loadedAssets.erase(it);
  if (GameDebug::DEBUG) GameDebug::Log("unload lua asset->" + fileName);
}

void LuaFileManager::ResetForTests() {
  luaBundls.clear();
  _loadedCount = 0;
  _bundleNames.clear();
  fileToAbMap.clear();
  loadedAssets.clear();
}

}  // namespace vastmoor
