// Engine.Prefab. The framework components that scene and template descriptions may name
// (LuaTimer) are registered for them with the Lua component types (Object_lua.cpp).
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/Prefab.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

void OpenPrefabExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.beginClass<engine::Prefab, engine::Object>("Prefab")
      .doc("An object template from a bundle")
      .method("Instantiate", [](const engine::Prefab& p, engine::Transform* parent) { return p.Instantiate(parent); })
      .doc(
          "A new hierarchy built from the template (root named with (Clone)), under parent or as a root; nil "
          "with an error line when it cannot be built")
      .params({"parent"})
      .endClass();
}

}  // namespace vastmoor::exports
