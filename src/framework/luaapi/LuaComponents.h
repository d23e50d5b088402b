#pragma once
// The component types scripts can name in GameObject:AddComponent / GetComponent, either by
// their type name ("LuaTimer") or by their class table (LuaTimer). Main thread only.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/Component.h"

struct lua_State;

namespace vastmoor {

struct LuaComponentType {
  std::string name;
  std::type_index type = typeid(void);
  // Empty for types that cannot be added from a script (Transform, the abstract bases).
  std::function<std::unique_ptr<engine::Component>()> create;
  std::function<bool(const engine::Component&)> isA;
};

// Registers (or replaces) the type under its name. A type scripts can add is also registered
// for scene and template descriptions (engine::ComponentRegistry), without fields.
void RegisterLuaComponentType(LuaComponentType type);
const LuaComponentType* FindLuaComponentType(std::string_view name);
const std::deque<LuaComponentType>& LuaComponentTypes();

// Every class exported to the Lua state L that derives from Component is a component type under
// its Lua name, without a registration of its own. These find such a class by name, or by the
// class table at `index`, and register it on first use; null when there is no such class.
const LuaComponentType* FindExportedComponentType(lua_State* L, std::string_view name);
const LuaComponentType* ExportedComponentTypeOfClassTable(lua_State* L, int index);
// Registers every exported component class of L at once, so that scene and template
// descriptions name them too (a scene entry with fields of its own is kept).
void RegisterExportedComponentTypes(lua_State* L);

template <class T>
void RegisterLuaComponentType(const std::string& name) {
  static_assert(std::is_base_of_v<engine::Component, T>, "only components can be registered");
  LuaComponentType t;
  t.name = name;
  t.type = typeid(T);
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    t.create = [] { return std::unique_ptr<engine::Component>(std::make_unique<T>()); };
  t.isA = [](const engine::Component& c) {
    if constexpr (std::is_same_v<T, engine::Component>)
      return true;
    else
      return dynamic_cast<const T*>(&c) != nullptr;
  };
  RegisterLuaComponentType(std::move(t));
}

}  // namespace vastmoor
