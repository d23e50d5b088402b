// ABManager for the scripts. The task operations start their load on TaskProxy, since
// scripts have no task type to run them on.
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "framework/assets/ABManager.h"
#include "framework/boot/TaskProxy.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

// The task is moved on to TaskProxy, so nothing here keeps or awaits it and the script gets no
// handle to the load.
void startOnProxy(engine::Task task) { TaskProxy::Run(std::move(task), "ABManager"); }

}  // namespace

// Describes ABManager to the scripts. Most operations go through exportBoth; the three task
// loaders and the two forms of DisposeResObj are registered by hand, once as a method on a given
// instance and once as a function that uses ABManager::Instance(). The task loaders need wrappers
// because their Task result has to go to startOnProxy instead of back to the script, which
// receives the bundle through its callback.
void OpenAssetsLuaApi(luabind::State& state) {
  using M = ABManager;
  luabind::Module m(state);
  auto cls = m.beginClass<ABManager>("ABManager");
  // Each doc() text belongs to what was declared just before it, so a new member has to be
  // inserted together with its own text.
  cls.doc("Loads asset bundles with their dependencies and hands out their assets")
      .staticProperty("Instance", &ABManager::Instance)
      .doc("The one instance")
      .staticField("UsedFilesPath", &ABManager::UsedFilesPath)
      .doc("Where DumpAllUsedFiles writes")
      .field("usedAbFiles", &ABManager::usedAbFiles)
      .doc("Names written out by DumpAllUsedFiles");
  exportBoth(cls, "Init", &M::Init, "Stores the bundle offset and loads the manifest; callBack runs in any case",
             {"callBack"});
  exportBoth(cls, "SetMaxLoadNum", &M::SetMaxLoadNum, "Stores the load limit (not applied)", {"num"});
  exportBoth(cls, "GetAssetBundle", &M::GetAssetBundle, "The loaded bundle of the lower-cased name, or nil", {"name"});
  exportBoth(cls, "ChangeToHashBundleName", &M::ChangeToHashBundleName, "The name unchanged", {"abName", "tag"});
  exportBoth(cls, "LoadBundle", &M::LoadBundle, "Calls back with the bundle, loading it with its dependencies",
             {"bundleName", "callBack"});
  exportBoth(cls, "LoadSingleObject", &M::LoadSingleObject,
             "Calls back with an asset of a bundle; never when the bundle or asset is missing",
             {"bundleName", "resName", "callBack"});
  // Builds the form without an instance argument. op is captured by value because the parameter is
  // gone once startWith returns, and Instance() is evaluated at each call, not while the module is
  // being opened. The loader takes its name as a std::string by value, so the task does not depend
  // on the reference passed in by the script call.
  const auto startWith = [](engine::Task (M::*op)(std::string, M::BundleCallback)) {
    return [op](const std::string& name, M::BundleCallback cb) { startOnProxy((M::Instance().*op)(name, cb)); };
  };
  // The same wrapper for calls on an instance: the load runs on the self that the script passed,
  // not on Instance().
  const auto asMethod = [](engine::Task (M::*op)(std::string, M::BundleCallback)) {
    return [op](M& self, const std::string& name, M::BundleCallback cb) { startOnProxy((self.*op)(name, cb)); };
  };
  // The braced list needs elements of one type, so these loaders must share the signature that
  // takes a name and a BundleCallback. An operation with other parameters cannot join the loop and
  // needs its own registration.
  for (auto [name, op, summary] :
       {std::tuple{"LoadAssetBundle", &M::LoadAssetBundle, "Starts a file load of the bundle on TaskProxy"},
        std::tuple{"LoadAssetBundleWebGL", &M::LoadAssetBundleWebGL,
                   "Starts a request load of the bundle on TaskProxy"},
        std::tuple{"LoadAssetBundlePC", &M::LoadAssetBundlePC,
                   "Starts a load of a bundle file in the working folder on TaskProxy"}}) {
    // Both forms are registered under the same name and differ only in whether an instance comes
    // first.
    cls.method(name, asMethod(op)).doc(summary).params({"abName", "callBack"});
    cls.function(name, startWith(op)).doc(summary).params({"abName", "callBack"});
  }
  exportBoth(cls, "LoadPCLoadingBundle", &M::LoadPCLoadingBundle, "Loads a bundle file of the working folder",
             {"bundleName", "callBack"});
  // Written as two lambdas because a member function pointer carries neither a default argument
  // nor a choice by argument count. With resName one asset is released; without it, all assets of
  // the bundle are.
  cls.methodOverloads(
         "DisposeResObj", [](M& self, const std::string& b, const std::string& r) { self.DisposeResObj(b, r); },
         [](M& self, const std::string& b) { self.DisposeResObj(b); })
      .doc("Releases one handed-out asset of a bundle, or all of them")
      .params({"bundleName", "resName"});
  // The same pair without an instance argument. Keep both registrations in step when the
  // parameters change.
  cls.overloads(
         "DisposeResObj", [](const std::string& b, const std::string& r) { M::Instance().DisposeResObj(b, r); },
         [](const std::string& b) { M::Instance().DisposeResObj(b); })
      .doc("Releases one handed-out asset of a bundle, or all of them")
      .params({"bundleName", "resName"});
  exportBoth(cls, "DisposeAllObj", &M::DisposeAllObj, "Releases every handed-out asset");
  exportBoth(cls, "DisposeBundle", &M::DisposeBundle,
             "Unloads a bundle and the dependencies only it used, unless referenced or pinned",
             {"bundleName", "removeAll", "changeToHash"});
  exportBoth(cls, "DisposeAllBundle", &M::DisposeAllBundle, "Unloads every bundle and drops the pins");
  exportBoth(cls, "DisposeAllBundleAndRes", &M::DisposeAllBundleAndRes, "Releases assets, bundles and the manifest");
  exportBoth(cls, "SetBundleRefCount", &M::SetBundleRefCount, "Pins a bundle with a positive count; 0 unpins",
             {"abName", "num"});
  exportBoth(cls, "DumpAllAssets", &M::DumpAllAssets, "Logs the handed-out assets per bundle");
  exportBoth(cls, "DumpAllBundles", &M::DumpAllBundles, "Logs the loaded bundles");
  exportBoth(cls, "DumpAllUsedFiles", &M::DumpAllUsedFiles, "Writes usedAbFiles to UsedFilesPath", {"needSort"});
  cls.endClass();
}

}  // namespace vastmoor
