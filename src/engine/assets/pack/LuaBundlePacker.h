#pragma once
// The packer's Lua bundle step: every .lua file of a folder as the text asset
// "Assets/Game/Src/LuaTxt/" + path + ".lua.txt", spread over Lua bundles, with the map
// "LuaFileMap.txt" in the first bundle "lua/all.ab".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct LuaPackResult {
  std::vector<std::string> bundles;  // "lua/all.ab" first
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

class LuaBundlePacker {
 public:
  static constexpr const char* kPrefix = "Assets/Game/Src/LuaTxt/";
  static constexpr const char* kExtension = ".lua.txt";
  static constexpr const char* kMapName = "LuaFileMap.txt";
  static constexpr const char* kFirstBundle = "lua/all.ab";

  // perBundle 0 puts every file into "lua/all.ab"; otherwise each bundle holds that many
  // files and the later ones are "lua/lua_2.ab", "lua/lua_3.ab"... Throws BundleError.
  static LuaPackResult pack(const std::string& luaDir, const std::string& outDir, std::size_t perBundle,
                            const std::function<void(const std::string&)>& progress = {});
};

}  // namespace engine
