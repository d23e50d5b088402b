// LuaFileManager for the scripts.
#include "framework/boot/TaskProxy.h"
#include "framework/files/LuaFileManager.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Registers the class with the script state; the member calls must sit between beginClass and
// endClass. Instance is exposed as a static property, so scripts reach the same object the C++
// side uses.
void OpenLuaFileManagerLuaApi(luabind::State& state) {
  using M = LuaFileManager;
  luabind::Module m(state);
  auto cls = m.beginClass<LuaFileManager>("LuaFileManager");
  cls.doc("Lua sources from Lua bundles, found through the map in lua/all.ab")
      .staticProperty("Instance", &LuaFileManager::Instance)
      .doc("The one instance");
  exportBoth(cls, "LoadLogin", &M::LoadLogin, "Loads lua/all.ab and reads its map, then calls back", {"callback"});
  exportBoth(cls, "LoadAll", &M::LoadAll, "Loads the other Lua bundles at once, then calls back", {"callback"});
  // LoadAB is bound by hand because it returns a task, not a finished result. The lambda passes
  // that task to TaskProxy and returns nothing, so a script learns the outcome only through its
  // callback.
  cls.method("LoadAB", [](M& self, const std::string& name,
                          M::BundleCallback cb) { TaskProxy::Run(self.LoadAB(name, cb), "LuaFileManager"); })
      .doc("Starts the load of one Lua bundle on TaskProxy")
      .params({"abName", "callback"});
  // The static form looks up the instance on each call, not at registration.
  cls.function("LoadAB", [](const std::string& name,
                            M::BundleCallback cb) { TaskProxy::Run(M::Instance().LoadAB(name, cb), "LuaFileManager"); })
      .doc("Starts the load of one Lua bundle on TaskProxy")
      .params({"abName", "callback"});
  exportBoth(cls, "GetFileBytes", &M::GetFileBytes, "The source of a module, or nil when its asset is missing",
             {"fileName"});
  exportBoth(cls, "ClearFileAssets", &M::ClearFileAssets, "Releases a module's handed-out asset", {"fileName"});
  cls.endClass();
}

}  // namespace vastmoor
