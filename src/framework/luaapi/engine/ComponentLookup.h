#pragma once
// Resolves the component type a script names (a type name or a class table) and finds
// components of it; shared by the GameObject and Component exports.
#include <vector>

#include "engine/GameObject.h"
#include "framework/luaapi/LuaComponents.h"
#include "luabind/Convert.h"

namespace vastmoor::exports {

// The registered type for a name or class table; throws a clear error for anything else.
const LuaComponentType& ComponentTypeOf(luabind::Value type, const char* where);

engine::Component* FindComponent(const engine::GameObject& go, const LuaComponentType& type);
std::vector<engine::Component*> FindComponents(const engine::GameObject& go, const LuaComponentType& type);
engine::Component* FindComponentInChildren(const engine::GameObject& go, const LuaComponentType& type,
                                           bool includeInactive);
std::vector<engine::Component*> FindComponentsInChildren(const engine::GameObject& go, const LuaComponentType& type,
                                                         bool includeInactive);
engine::Component* FindComponentInParent(const engine::GameObject& go, const LuaComponentType& type);

}  // namespace vastmoor::exports
