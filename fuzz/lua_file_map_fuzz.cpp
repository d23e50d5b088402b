// The Lua bundle map ("LuaFileMap.txt"): any text either gives a map and its bundle names or
// fails with a JSON error or std::runtime_error; never a crash, another exception, a hang,
// a leak or an allocation the text does not pay for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/files/LuaFileManager.h"

using vastmoor::LuaFileManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> map;
  try {
    map = LuaFileManager::ParseFileMap(text);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  std::vector<std::string> names;
  try {
    names = LuaFileManager::BundleNamesOf(map);
  } catch (const std::runtime_error&) {
    return 0;
  }
  // Every name is the map's own entry under its number.
  if (names.size() > map.size()) std::abort();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (map.at(std::to_string(i + 1)) != names[i]) std::abort();
  return 0;
}
