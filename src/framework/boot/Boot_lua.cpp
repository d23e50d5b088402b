/*
 * Makes the boot component, the task singleton and the constants readable from Lua by registering
 * GameStart, TaskProxy and Config on a Lua state. Methods and fields are bound straight to the C++
 * members, so a script call runs the same code as a native one. The constants go through small
 * getter functions, since a static property is bound by function address. Reading
 * TaskProxy.Instance is not a plain read: it may create the object.
 */
#include "engine/Component.h"
#include "framework/boot/Config.h"
#include "framework/boot/GameStart.h"
#include "framework/boot/TaskProxy.h"
#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {
// Lua sees the constants as read-only statics.
float cameraPadding() { return Config::CameraPadding; }
// Returns by value, so Lua receives a copy and needs no address of the constant; the getters below
// work the same way.
float maxNum() { return Config::maxNum; }
float size() { return Config::size; }
int gridCellNum() { return Config::gridCellNum; }
int seaGridNum() { return Config::seaGridNum; }
}  // namespace

// One chained expression in which order matters: .doc and .params describe the entry just before
// them, and endClass closes one class before the next beginClass. A static property given only a
// getter is read-only, as all of Config's are; Instantiated and Destroyed also pass a setter, so
// scripts can change these flags.
void OpenBootLuaApi(luabind::State& state) {
  luabind::Module(state)
      .beginClass<GameStart, engine::Behaviour>("GameStart")
      .doc("The boot component; the native host calls its entries by name")
      .field("JoyStickFunc", &GameStart::JoyStickFunc)
      .doc("A slot for the scripts; the framework never calls it")
      .method("OnSDKCallback", &GameStart::OnSDKCallback)
      .doc("Passes a shell event text to the scripts' SDK callback")
      .params({"strParams"})
      .method("OnHostCall", &GameStart::OnHostCall)
      .doc("Handles a host call (setOS)")
      .params({"strParams"})
      .method("SetWxWheelValue", &GameStart::SetWxWheelValue)
      .doc("Stores a decimal text as the UI stage's wheel value; a non-number raises")
      .params({"strParams"})
      .endClass()
      .beginClass<TaskProxy, engine::Behaviour>("TaskProxy")
      .doc("The component singleton that runs the resumable tasks of classes without a component")
      .staticProperty("Instance", &TaskProxy::Instance)
      .doc("The chosen instance, found or made on first read")
      .staticProperty("Instantiated", &TaskProxy::Instantiated, &TaskProxy::setInstantiated)
      .doc("Whether an instance has been chosen or made")
      .staticProperty("Destroyed", &TaskProxy::Destroyed, &TaskProxy::setDestroyed)
      .doc("Whether the chosen instance has been destroyed")
      .field("Persistent", &TaskProxy::Persistent)
      .doc("Whether the object survives scene loads")
      .method("Touch", [](TaskProxy& self) { self.Touch(); })
      .doc("Does nothing; called through Instance it makes the instance")
      .endClass()
      .beginClass<Config>("Config")
      .doc("Constants of the cameras and the UI event controller")
      .staticProperty("CameraPadding", &cameraPadding)
      .doc("0.5: the margin that widens the camera controller's drag and pinch limit tests")
      .staticProperty("maxNum", &maxNum)
      .doc("The largest finite float: how far the UI event controller's scene rays reach")
      .staticProperty("size", &size)
      .doc("110: a value for the scripts (the framework does not read it)")
      .staticProperty("gridCellNum", &gridCellNum)
      .doc("5: a value for the scripts (the framework does not read it)")
      .staticProperty("seaGridNum", &seaGridNum)
      .doc("100: a value for the scripts (the framework does not read it)")
      .endClass();
}

}  // namespace vastmoor
