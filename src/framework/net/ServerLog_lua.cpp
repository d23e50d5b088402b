/*
 * Registers ServerLogManager with Lua: the instance, its three settings as properties, and Start,
 * Stop and Send. The calls go straight to the manager's own members, which do their own locking,
 * so nothing is kept or checked here.
 */
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "framework/net/ServerLogManager.h"
#include "luabind/State.h"

namespace vastmoor {

void OpenNetLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto cls = m.beginClass<ServerLogManager>("ServerLogManager");
  cls.doc("Streams diagnostic text to a log server over TCP")
      .staticProperty("Instance", &ServerLogManager::Instance)
      .doc("The one instance")
      .property("enabled", &ServerLogManager::enabled, &ServerLogManager::setEnabled)
      .doc("Sending is on")
      .property("reconnectInterval", &ServerLogManager::reconnectInterval, &ServerLogManager::setReconnectInterval)
      .doc("Seconds from the start of a failed connect to the next attempt (default 1)")
      .property("cacheLimit", &ServerLogManager::cacheLimit, &ServerLogManager::setCacheLimit)
      .doc("Bytes of text kept while the server is unreachable, oldest lines dropped first (default 1 MiB, 0: all)");
  exportBoth(cls, "Start", &ServerLogManager::Start,
             "Chooses the server address (resolving names with .com or .net) and switches sending on",
             {"host", "port"});
  exportBoth(cls, "Stop", &ServerLogManager::Stop, "Switches sending off and drops the waiting text");
  exportBoth(cls, "Send", &ServerLogManager::Send, "Sends the text as it is, or keeps it until the connection is up",
             {"msg"});
  cls.endClass();
}

}  // namespace vastmoor
