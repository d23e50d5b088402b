#include "framework/luaapi/LuaComponents.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"

namespace vastmoor {
namespace {

std::vector<LuaComponentType>& registry() {
  static std::vector<LuaComponentType> types;
  return types;
}

}  // namespace

void RegisterLuaComponentType(LuaComponentType type) {
  if (type.create) engine::ComponentRegistry::Register(type.name, type.create);
  auto& types = registry();
  auto it = std::find_if(types.begin(), types.end(), [&](const LuaComponentType& t) { return t.name == type.name; });
  if (it != types.end())
    *it = std::move(type);
  else
    types.push_back(std::move(type));
}

const LuaComponentType* FindLuaComponentType(std::string_view name) {
  for (const auto& t : registry())
    if (t.name == name) return &t;
  return nullptr;
}

const std::vector<LuaComponentType>& LuaComponentTypes() { return registry(); }

}  // namespace vastmoor
