/*
 * Exposes the owner of the Lua state to the scripts that run in it, so they can run chunks, pass
 * on error messages and drive the leak check. Everything is added to one class object, which has
 * to stay open until endClass.
 */
#include "framework/lua/LuaInterface.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/State.h"

namespace vastmoor {

void OpenLuaHostLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto lua = m.beginClass<LuaInterface>("LuaInterface");
  lua.doc("The owner of the Lua state").staticProperty("Instance", &LuaInterface::Instance).doc("The one instance");
  exportBoth(lua, "DoString", &LuaInterface::DoString,
             "Runs a chunk in the globals (true) or in the script environment (false)", {"chunk", "isInGlobal"});
  // Takes the type as a plain number and casts it, so a script can pass 0, 1 or 4 directly.
  auto received = [](const std::string& condition, const std::string& stackTrace, int type) {
    LuaInterface::Instance().LogMessageReceived(condition, stackTrace, static_cast<engine::LogType>(type));
  };
  // The object argument is ignored: the shared lambda goes to Instance() itself, so this form and
  // the one without an object behave alike.
  lua.method("LogMessageReceived",
             [received](LuaInterface&, const std::string& c, const std::string& s, int t) { received(c, s, t); })
      .doc("Forwards an error (0), assert (1) or exception (4) message to __G__TRACKBACK__")
      .params({"condition", "stackTrace", "type"});
  lua.function("LogMessageReceived", received)
      .doc("Forwards an error (0), assert (1) or exception (4) message to __G__TRACKBACK__")
      .params({"condition", "stackTrace", "type"});
  exportBoth(lua, "StartMemoryCheck", &LuaInterface::StartMemoryCheck, "Starts a leak check of Lua references");
  exportBoth(lua, "MemoryLeakReport", &LuaInterface::MemoryLeakReport, "Writes the leak report to memoryreport.txt");
  lua.endClass();
  // LuaTimer is exported with the engine's components, as a Behaviour.
}

}  // namespace vastmoor
