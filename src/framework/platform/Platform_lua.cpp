/*
 * Exposes SDKInterface to the scripts through luabind, then opens the hall's bindings on the same
 * state. The class is built by chained calls in which each doc text belongs to the entry just
 * before it, so the two must stay together when entries are added or moved. All entries sit
 * between beginClass and endClass, and OpenQQHallLuaApi follows once the class is closed.
 */
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "framework/platform/SDKInterface.h"
#include "luabind/State.h"

namespace vastmoor {

void OpenQQHallLuaApi(luabind::State& state);  // QQHallSDK_lua.cpp

void OpenPlatformLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto cls = m.beginClass<SDKInterface>("SDKInterface");
  cls.doc("The bridge to the native shell")
      .staticProperty("Instance", &SDKInterface::Instance)
      .doc("The one instance")
      .staticField("_sdkCallback", &SDKInterface::_sdkCallback)
      .doc("The receiver of every event toward the scripts")
      .property("assetBundleOffset", &SDKInterface::assetBundleOffset)
      .doc("Byte offset of bundle data inside bundle files, from the shell")
      .property("mappingPath", &SDKInterface::mappingPath)
      .doc("The name mapping file, relative to the streaming-assets folder");
  // The C++ function is static, so this wrapper takes the instance only to fit a method's
  // signature and ignores it; the plain function below reaches the same callback.
  cls.method("RegSDKCallback", [](SDKInterface&, SDKInterface::Callback cb) { SDKInterface::RegSDKCallback(cb); })
      .doc("Registers the one callback for shell and focus events")
      .params({"callback"});
  cls.function("RegSDKCallback", &SDKInterface::RegSDKCallback)
      .doc("Registers the one callback for shell and focus events")
      .params({"callback"});
  exportBoth(cls, "Init", &SDKInterface::Init, "Reads the install version and bundle offset from the shell");
  exportBoth(cls, "InvokeSDK", &SDKInterface::InvokeSDK, "Sends an event to the shell and returns its answer",
             {"json"});
  exportBoth(cls, "InvokeSDKOnMainThread", &SDKInterface::InvokeSDKOnMainThread,
             "Sends an event to the shell without waiting for an answer", {"json"});
  exportBoth(cls, "OnSDKCallback", &SDKInterface::OnSDKCallback, "Passes a text to the registered callback", {"text"});
  exportBoth(cls, "GetInstallVersion", &SDKInterface::GetInstallVersion, "The install version of the chosen track");
  exportBoth(cls, "GetEVer", &SDKInterface::GetEVer, "The expansion track's install version");
  exportBoth(cls, "GetInstallCurVersion", &SDKInterface::GetInstallCurVersion, "The current install version (1)");
  cls.endClass();
  OpenQQHallLuaApi(state);
}

}  // namespace vastmoor
