#include "framework/luaapi/LuaComponents.h"

#include <lua.hpp>

#include <algorithm>
#include <deque>
#include <optional>

#include "engine/assets/ComponentRegistry.h"
#include "luabind/Core.h"

namespace vastmoor {
namespace {

// A deque: types found later do not move the ones callers already hold.
std::deque<LuaComponentType>& registry() {
  static std::deque<LuaComponentType> types;
  return types;
}

void add(LuaComponentType type, bool replaceSceneEntry) {
  if (type.create && (replaceSceneEntry || !engine::ComponentRegistry::IsRegistered(type.name)))
    engine::ComponentRegistry::Register(type.name, type.create);
  auto& types = registry();
  auto it = std::find_if(types.begin(), types.end(), [&](const LuaComponentType& t) { return t.name == type.name; });
  if (it != types.end())
    *it = std::move(type);
  else
    types.push_back(std::move(type));
}

using luabind::detail::ClassInfo;
using Cast = void* (*)(void*);

// The type of an exported class, when it derives from Component: a component is of it when the
// checked casts down the class chain all succeed, and a new one is default-made and cast up.
std::optional<LuaComponentType> componentTypeOf(const luabind::detail::Core& core, const ClassInfo* cls) {
  const ClassInfo* root = core.find(luabind::detail::typeIdOf<engine::Component>());
  if (!root || !cls || cls == root) return std::nullopt;
  std::vector<Cast> down, up;
  const ClassInfo* c = cls;
  for (; c && c != root; c = c->parent) {
    if (!c->fromParent) return std::nullopt;
    down.insert(down.begin(), c->fromParent);
    up.push_back(c->toParent);
  }
  if (!c) return std::nullopt;
  LuaComponentType t;
  t.name = cls->name;
  for (const auto& [type, info] : core.byType)
    if (info == cls) t.type = type;
  t.isA = [down](const engine::Component& component) {
    void* p = const_cast<engine::Component*>(&component);
    for (Cast f : down)
      if (!(p = f(p))) return false;
    return true;
  };
  if (void* (*make)() = cls->makeDefault) {
    t.create = [make, up]() -> std::unique_ptr<engine::Component> {
      void* p = make();
      for (Cast f : up) p = f(p);
      return std::unique_ptr<engine::Component>(static_cast<engine::Component*>(p));
    };
  }
  return t;
}

// The registered type of an exported class; a class registered by hand keeps its registration,
// and a name registered for another class is not this one's.
const LuaComponentType* typeOfClass(const luabind::detail::Core& core, const ClassInfo* cls) {
  if (const LuaComponentType* known = FindLuaComponentType(cls->name)) {
    auto it = core.byType.find(known->type);
    return it != core.byType.end() && it->second == cls ? known : nullptr;
  }
  auto t = componentTypeOf(core, cls);
  if (!t) return nullptr;
  add(std::move(*t), false);
  return FindLuaComponentType(cls->name);
}

}  // namespace

void RegisterLuaComponentType(LuaComponentType type) { add(std::move(type), true); }

const LuaComponentType* FindExportedComponentType(lua_State* L, std::string_view name) {
  const luabind::detail::Core& core = luabind::detail::core(L);
  for (const ClassInfo* cls : core.classes)
    if (cls && cls->name == name)
      if (const LuaComponentType* t = typeOfClass(core, cls)) return t;
  return nullptr;
}

const LuaComponentType* ExportedComponentTypeOfClassTable(lua_State* L, int index) {
  index = lua_absindex(L, index);
  const luabind::detail::Core& core = luabind::detail::core(L);
  for (const ClassInfo* cls : core.classes) {
    if (!cls) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classRef);
    bool same = lua_rawequal(L, -1, index) != 0;
    lua_pop(L, 1);
    if (same) return typeOfClass(core, cls);
  }
  return nullptr;
}

void RegisterExportedComponentTypes(lua_State* L) {
  const luabind::detail::Core& core = luabind::detail::core(L);
  for (const ClassInfo* cls : core.classes)
    if (cls) typeOfClass(core, cls);
}

const LuaComponentType* FindLuaComponentType(std::string_view name) {
  for (const auto& t : registry())
    if (t.name == name) return &t;
  return nullptr;
}

const std::deque<LuaComponentType>& LuaComponentTypes() { return registry(); }

}  // namespace vastmoor
