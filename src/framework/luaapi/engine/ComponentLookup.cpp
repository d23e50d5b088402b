/*
 * Turns the value a script passes as a component type into a LuaComponentType, then tests the
 * components of game objects with that type's isA. A caller gets the type from ComponentTypeOf
 * first and hands it to one of the Find functions. The searches keep no state; a null pointer or
 * an empty list means no match.
 */
#include "framework/luaapi/engine/ComponentLookup.h"

#include <lua.hpp>

#include <stdexcept>
#include <string>

#include "luabind/Core.h"

namespace vastmoor::exports {
namespace {

// The registered type whose class table is the table at v.
const LuaComponentType* typeOfClassTable(luabind::Value v) {
  luabind::detail::Core& core = luabind::detail::core(v.L);
  for (const auto& t : LuaComponentTypes()) {
    auto it = core.byType.find(t.type);
    // A listed type that has no class in this Lua state has no table to compare with.
    if (it == core.byType.end()) continue;
    lua_rawgeti(v.L, LUA_REGISTRYINDEX, it->second->classRef);
    // Compares identity without running __eq. The class table now sits on top of the stack, so
    // v.index must be absolute: a relative -1 would name that table itself.
    bool same = lua_rawequal(v.L, -1, v.index) != 0;
    lua_pop(v.L, 1);
    if (same) return &t;
  }
  return nullptr;
}

}  // namespace

const LuaComponentType& ComponentTypeOf(luabind::Value type, const char* where) {
  // Testing the exact type keeps numbers out, which lua_isstring would accept as names.
  if (type.type() == LUA_TSTRING) {
    std::string name = lua_tostring(type.L, type.index);
    // Registered types are tried before exported ones, so they win when both have the name.
    if (const LuaComponentType* t = FindLuaComponentType(name)) return *t;
    if (const LuaComponentType* t = FindExportedComponentType(type.L, name)) return *t;
    throw std::runtime_error(std::string(where) + ": unknown component type '" + name + "'");
  }
  if (type.type() == LUA_TTABLE) {
    if (const LuaComponentType* t = typeOfClassTable(type)) return *t;
    if (const LuaComponentType* t = ExportedComponentTypeOfClassTable(type.L, type.index)) return *t;
    throw std::runtime_error(std::string(where) + ": the class table is not a component type");
  }
  throw std::runtime_error(std::string(where) + ": component type name or class expected, got " +
                           luaL_typename(type.L, type.index));
}

engine::Component* FindComponent(const engine::GameObject& go, const LuaComponentType& type) {
  for (engine::Component* c : go.components())
    if (type.isA(*c)) return c;
  return nullptr;
}

std::vector<engine::Component*> FindComponents(const engine::GameObject& go, const LuaComponentType& type) {
  std::vector<engine::Component*> out;
  for (engine::Component* c : go.components())
    if (type.isA(*c)) out.push_back(c);
  return out;
}

engine::Component* FindComponentInChildren(const engine::GameObject& go, const LuaComponentType& type,
                                           bool includeInactive) {
  engine::Component* found = nullptr;
  // The walk must end at the first true, since a further call would overwrite found.
  go.visit([&](engine::GameObject& g) { return (found = FindComponent(g, type)) != nullptr; }, includeInactive);
  return found;
}

std::vector<engine::Component*> FindComponentsInChildren(const engine::GameObject& go, const LuaComponentType& type,
                                                         bool includeInactive) {
  std::vector<engine::Component*> out;
  go.visit(
      [&](engine::GameObject& g) {
        for (engine::Component* c : FindComponents(g, type)) out.push_back(c);
        return false;
      },
      includeInactive);
  return out;
}

engine::Component* FindComponentInParent(const engine::GameObject& go, const LuaComponentType& type) {
  // Starts at go itself, so its own component wins over an ancestor's.
  for (engine::Transform* t = go.transform(); t; t = t->parent())
    if (engine::Component* c = FindComponent(*t->gameObject(), type)) return c;
  return nullptr;
}

}  // namespace vastmoor::exports
