// ObjectPoolManager and ObjectPoolItem for the scripts.
#include <optional>
#include <string>

#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/scene/ObjectPoolItem.h"
#include "framework/scene/ObjectPoolManager.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Gives scripts the same manager and items that the C++ code uses, so objects requested from
// either side share the pools.
void OpenObjectPoolLuaApi(luabind::State& state) {
  RegisterLuaComponentType<ObjectPoolItem>("ObjectPoolItem");
  luabind::Module m(state);
  using M = ObjectPoolManager;
  // ClearAll goes through a lambda that takes the optional key by value. The inspection methods
  // and ResetForTests are left unbound.
  m.beginClass<M>("ObjectPoolManager")
      .doc("Pools of scene objects made from templates, one pool per template asset name; they survive scene loads")
      .function("GetInstance", &M::GetInstance)
      .doc("The one pool manager")
      .field("mObjName", &M::mObjName)
      .doc("Name prefix of new instances (\"poolItem\")")
      .field("mObjIndex", &M::mObjIndex)
      .doc("Counter appended to the prefix; it only grows")
      .method("GetObjFromPool", &M::GetObjFromPool)
      .params({"abName", "templateName", "aliveTime", "callBack"})
      .doc(
          "Calls callBack with an active instance of the template: at once when one is idle, else after loading it "
          "from the bundle; never when it cannot be loaded or its key is cleared meanwhile. It returns to the pool "
          "after aliveTime seconds of game time")
      .method("RecycleObj", &M::RecycleObj)
      .params({"obj", "keyName"})
      .doc("Deactivates obj and keeps it idle under keyName")
      .method("ClearAll", [](M& pools, std::optional<std::string> key) { pools.ClearAll(key); })
      .params({"key"})
      .doc("Destroys every object of key (nil: of every key) and drops the loads still pending for them")
      .endClass();

  using I = ObjectPoolItem;
  // A new AliveTime does not change a countdown already running, because StartObj hands the value
  // to the task at its start: an object started with 10 seconds and then set to 3 still returns
  // after 10. A new KeyName does count at once, since Recycle reads it at the moment of return and
  // so picks the pool the object goes to.
  m.beginClass<I, engine::Behaviour>("ObjectPoolItem")
      .doc("The component of a pooled instance: its key, alive time and countdown")
      .property("KeyName", &I::KeyName, &I::setKeyName)
      .doc("The pool key")
      .property("AliveTime", &I::AliveTime, &I::setAliveTime)
      .doc("Seconds before the object returns to the pool by itself")
      .method("Recycle", &I::Recycle)
      .doc("Stops the countdown and returns the object to the pool")
      .method("StartObj", &I::StartObj)
      .doc("Starts a new countdown of AliveTime seconds (a running one goes on)")
      .endClass();
}

}  // namespace vastmoor
