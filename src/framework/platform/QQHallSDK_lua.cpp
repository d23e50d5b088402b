/*
 * Publishes the QQHallSDK singleton to Lua as a class. Scripts take the object from the static
 * Instance property, read its state through getter lambdas that look at the current fields on each
 * access, and drive it through methods bound with exportBoth. The properties are given getters and
 * no setters, so scripts change state by calling methods, starting with InitData, which reads the
 * hall arguments and connects.
 */
#include "engine/net/WebSocket.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "framework/platform/QQHallSDK.h"
#include "luabind/State.h"

namespace vastmoor {

void OpenQQHallLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto cls = m.beginClass<QQHallSDK>("QQHallSDK");
  cls.doc("The desktop game hall: identity, hall connection, purchases, analytics and exit")
      .staticProperty("Instance", &QQHallSDK::Instance)
      .doc("The one instance")
      .property("appId", [](QQHallSDK& h) { return h.appId; })
      .doc("The hall application id")
      .property("openId", [](QQHallSDK& h) { return h.openId; })
      .doc("The player's open id from the hall arguments")
      .property("port", [](QQHallSDK& h) { return h.port; })
      .doc("The hall's local port from the hall arguments (0: not started by the hall)")
      .property("pkgDistributeId", [](QQHallSDK& h) { return h.pkgDistributeId; })
      .doc("The distribution id from the game information")
      .property("connected",
                [](QQHallSDK& h) {
                  // Both pointers are tested before readyState is asked, so a script that reads
                  // this while no connection object exists gets false instead of a null
                  // dereference.
                  return h.webSocket && h.webSocket->webSocket &&
                         h.webSocket->webSocket->readyState() == engine::WebSocket::State::Open;
                })
      .doc("Whether the hall connection is open")
      .property("isForceExit", [](QQHallSDK& h) { return h.isForceExit; })
      .doc("Whether ExitQQGame has been called, so that the next quit request goes through");
  exportBoth(cls, "InitData", &QQHallSDK::InitData, "Reads the hall arguments and connects to the hall",
             {"commandLine"});
  exportBoth(cls, "GameToQQHall", &QQHallSDK::GameToQQHall, "Handles one shell event as the hall does", {"json"});
  exportBoth(cls, "CustomMsg", &QQHallSDK::CustomMsg, "Sends a command to the hall unless cmd is empty",
             {"cmd", "param"});
  // The name list follows the C++ parameter order, so a changed signature needs the same change
  // here.
  exportBoth(cls, "PayQQGame", &QQHallSDK::PayQQGame, "Sends a purchase to the hall", {"goodstokenurl", "sandbox"});
  exportBoth(cls, "PayQQVip", &QQHallSDK::PayQQVip, "Sends a VIP purchase to the hall");
  // WantoQuit holds back the engine's quit request until this has been called.
  exportBoth(cls, "ExitQQGame", &QQHallSDK::ExitQQGame, "Tells the hall the game ends and quits");
  exportBoth(cls, "OpenWebSDK", &QQHallSDK::OpenWebSDK, "Opens an http or https URL in the system browser", {"url"});
  exportBoth(cls, "ReConnect", &QQHallSDK::ReConnect, "Connects again when there is no connection object");
  exportBoth(cls, "Close", &QQHallSDK::Close, "Closes the hall connection");
  cls.endClass();
}

}  // namespace vastmoor
