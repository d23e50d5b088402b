// Engine.Prefab, and the framework components that scene and template descriptions may name.
#include <memory>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Prefab.h"
#include "framework/lua/LuaTimer.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

// A description names a type only once it is registered; LuaTimer has no fields, so a
// description gives it nothing but its place.
void registerDescriptionComponents() {
  engine::ComponentRegistry::Register("LuaTimer", [] { return std::make_unique<LuaTimer>(); });
}

}  // namespace

void OpenPrefabExports(luabind::State& state) {
  registerDescriptionComponents();
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.beginClass<engine::Prefab, engine::Object>("Prefab")
      .doc("An object template from a bundle")
      .method("Instantiate", [](const engine::Prefab& p, engine::Transform* parent) { return p.Instantiate(parent); })
      .doc(
          "A new hierarchy built from the template (root named with (Clone)), under parent or as a root; nil "
          "with an error line when it cannot be built")
      .endClass();
}

}  // namespace vastmoor::exports
