// CameraManager and SceneType for the scripts, and the camera components scenes may name.
// Scene kinds are plain integers; a kind outside 0-4 switches every camera off.
#include <functional>

#include "framework/camera/BattleCamera.h"
#include "framework/camera/CameraManager.h"
#include "framework/camera/CityCamera.h"
#include "framework/camera/FightCamera.h"
#include "framework/camera/WorldCamera.h"
#include "framework/camera/TouchBox.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// The function is defined outside this source and declared by hand, so a changed signature shows
// up at link time, not when this is compiled.
void OpenRigLuaApi(luabind::Scope& m);
void OpenCityCameraLuaApi(luabind::Scope& m);
void OpenWorldCameraLuaApi(luabind::Scope& m);
void OpenFightCameraLuaApi(luabind::Scope& m);
void OpenBattleCameraLuaApi(luabind::Scope& m);

// Registers the component names first, then fills a single module in order: the SceneType values,
// CameraManager, the camera classes and TouchBox. The nested Open functions get that same module
// as their scope.
void OpenCameraLuaApi(luabind::State& state) {
  RegisterLuaComponentType<CityCamera>("CityCamera");
  RegisterLuaComponentType<WorldCamera>("WorldCamera");
  RegisterLuaComponentType<FightCamera>("FightCamera");
  RegisterLuaComponentType<BattleCamera>("BattleCamera");
  RegisterLuaComponentType<TouchBox>("TouchBox");
  TouchBox::Register();  // after the line above: with its fields

  luabind::Module m(state);
  // CameraManager's methods take a plain int rather than SceneType, so a script can also pass a
  // number that has no entry here.
  m.enumeration<SceneType>("SceneType")
      .doc("The kinds of scene; a scene id / 1000 gives its kind")
      .value("NONE", SceneType::NONE)
      .doc("No scene camera")
      .value("CITY", SceneType::CITY)
      .doc("The city")
      .value("WORLD", SceneType::WORLD)
      .doc("The world map")
      .value("FIGHT", SceneType::FIGHT)
      .doc("A fight")
      .value("BATTLE", SceneType::BATTLE)
      .doc("A battle")
      .endEnum();

  using M = CameraManager;
  // The class stays open in cls across many statements because exportBoth adds to it from outside
  // the chain; endClass below closes it before the next class begins.
  auto cls = m.beginClass<M>("CameraManager");
  cls.doc("The four scene cameras, the one switched on, ground points of taps and the camera lock")
      .staticProperty("Instance", &M::Instance)
      .doc("The one instance");
  exportBoth(cls, "InitCameras", &M::InitCameras, "Creates the four camera objects, all off (once)");
  // NONE or an unknown kind switches the cameras off but leaves the active camera as it was, so
  // ground points are still computed through the one last shown.
  exportBoth(cls, "ActiveCamera", &M::ActiveCamera,
             "Switches on the camera of a SceneType and the others off; other kinds switch all off", {"sceneType"});
  exportBoth(cls, "getCameraObject", &M::getCameraObject, "The camera object of a SceneType, or nil", {"sceneType"});
  exportBoth(cls, "getCamera", &M::getCamera, "The camera of a SceneType, or nil", {"sceneType"});
  // A result does not prove that the camera is on: after ActiveCamera(NONE) this still returns the
  // former one.
  exportBoth(cls, "getActiveCamera", &M::getActiveCamera, "The camera last switched on, or nil");
  // There is one slot, so a new handler replaces the one before it.
  exportBoth(cls, "RegisterLuaCallback", &M::RegisterLuaCallback,
             "The tap handler (x, y, z of the ground point) of the city and fight cameras; nil clears", {"callback"});
  // The first four handlers share one C++ type, so swapping two of them compiles without
  // complaint; their order here and in the parameter names must match the declaration.
  exportBoth(cls, "RegMoveLuaCallback", &M::RegMoveLuaCallback,
             "The world camera's six handlers: begin, down, move, move begin, move end (x, y), scale (value)",
             {"begin", "down", "move", "moveBegin", "moveEnd", "scaleWorld"});
  // The lock is a flag, not a counter: after two LockMove calls a single UnlockMove frees the
  // cameras for both callers.
  exportBoth(cls, "LockMove", &M::LockMove, "Sets the global camera lock");
  exportBoth(cls, "UnlockMove", &M::UnlockMove, "Clears the global camera lock");
  exportBoth(cls, "isLocked", &M::isLocked, "Whether the global camera lock is set");
  // The float references carry results out, so the script passes no arguments and the entry lists
  // no parameter names.
  exportBoth(cls, "GetMousePlanePoint", &M::GetMousePlanePoint, "x, y, z of the ground point under the pointer");
  exportBoth(cls, "GetPlaneCenterPoint", &M::GetPlaneCenterPoint, "The ground point at the centre of the view");
  exportBoth(cls, "GetPlaneCenterPoint2", &M::GetPlaneCenterPoint2,
             "x, y, z of the ground point at the centre of the view; 0, 0, 0 without one");
  // Works on the world camera whichever camera is active. The corners come as bottom left, bottom
  // right, top left, top right, which is not an order that walks round the outline.
  exportBoth(cls, "GetCorners", &M::GetCorners, "The world camera's four ground corners, or nil");
  exportBoth(cls, "StopCameraMove", &M::StopCameraMove, "Stops the fight camera's move");
  exportBoth(cls, "MoveCamera", &M::MoveCamera, "Does nothing", {"index", "x", "y", "z"});
  using engine::Vector3;
  // GetPlanePoint is overloaded, so its bare member pointer would be ambiguous; the lambdas pick
  // the forms. In the third, x, y and z go in and tx, ty and tz come out, hence three names in
  // overloadParams, whose lists follow the order of the lambdas.
  cls.methodOverloads(
         "GetPlanePoint", [](M& self, Vector3 p) { return self.GetPlanePoint(p); },
         [](M& self) { return self.GetPlanePoint(); },
         [](M& self, float x, float y, float z, float& tx, float& ty, float& tz) {
           self.GetPlanePoint(x, y, z, tx, ty, tz);
         })
      .doc("The ground point (y = 0) under a screen point or the pointer; (0, 0, 0) without one")
      .overloadParams({{"screenPoint"}, {}, {"x", "y", "z"}});
  // The same three forms without an object, sent to the one instance. Keep them in step with the
  // group above, or the two ways of calling drift apart.
  cls.overloads(
         "GetPlanePoint", [](Vector3 p) { return M::Instance().GetPlanePoint(p); },
         [] { return M::Instance().GetPlanePoint(); },
         [](float x, float y, float z, float& tx, float& ty, float& tz) {
           M::Instance().GetPlanePoint(x, y, z, tx, ty, tz);
         })
      .doc("The ground point (y = 0) under a screen point or the pointer; (0, 0, 0) without one")
      .overloadParams({{"screenPoint"}, {}, {"x", "y", "z"}});
  cls.endClass();

  OpenCityCameraLuaApi(m);

  OpenWorldCameraLuaApi(m);
  OpenFightCameraLuaApi(m);
  OpenBattleCameraLuaApi(m);
  // Both fields are bound as plain data members, so a script's write runs no setter.
  m.beginClass<TouchBox, engine::Component>("TouchBox")
      .doc("A box in the object's own space that the pointer finds the object by through the scene camera")
      .field("center", &TouchBox::center)
      .doc("Centre of the box")
      .field("size", &TouchBox::size)
      .doc("Size of the box")
      .endClass();
  OpenRigLuaApi(m);
}

}  // namespace vastmoor
