// LookStare, LookStareType and LookAtSmooth for the scripts, which add them to objects, and
// the component types of canvas scenes for descriptions: the engine canvas, the rig's
// settings holder, the rig and the drag panel's controller (none of these for the scripts).
#include "engine/assets/ComponentRegistry.h"
#include "engine/events/Canvas.h"
#include "framework/camera/CameraController.h"
#include "framework/camera/LookAtSmooth.h"
#include "framework/camera/LookStare.h"
#include "framework/camera/ProjManager.h"
#include "framework/input/UIEventController.h"
#include "framework/luaapi/LuaComponents.h"
#include "luabind/Module.h"

namespace vastmoor {

// Component names go to registries that do not depend on m; only the enumeration and the two
// classes below are bound into m. The last four registrations stay out of m, so scripts get no
// class binding for those types here.
void OpenRigLuaApi(luabind::Scope& m) {
  RegisterLuaComponentType<LookStare>("LookStare");
  RegisterLuaComponentType<LookAtSmooth>("LookAtSmooth");
  // After the lines above, which register the names without fields.
  LookStare::Register();
  LookAtSmooth::Register();
  engine::RegisterCanvasComponentTypes();
  ProjManager::Register();
  // Only a factory is passed, without the field reader that TouchBox's registration adds, so a
  // description can name this type but this call offers no way to fill its fields.
  engine::ComponentRegistry::Register("CameraController", [] { return std::make_unique<CameraController>(); });
  UIEventController::Register();

  // Declared ahead of LookStare, whose LookType and lookType members carry this type.
  m.enumeration<LookStareType>("LookStareType")
      .doc("How a LookStare turns toward its target")
      .value("lockY", LookStareType::lockY)
      .doc("About the vertical axis only")
      .value("onlyY", LookStareType::onlyY)
      .doc("In pitch only, within MinAngle..MaxAngle")
      .endEnum();

  using S = LookStare;
  // Most members pass through a getter and a setter, while lookType is bound as the raw field, so
  // a write to it does not run setLookType. The bracketed numbers in the doc strings are plain
  // text, not read from the class; change them together with the defaults.
  m.beginClass<S, engine::Behaviour>("LookStare")
      .doc("Turns the object toward a target, about the vertical axis or in pitch within a window")
      .property("Target", &S::Target, &S::setTarget)
      .doc("The transform to look at, or nil")
      .property("MaxAngle", &S::MaxAngle, &S::setMaxAngle)
      .doc("Highest pitch in degrees for onlyY (60)")
      .property("MinAngle", &S::MinAngle, &S::setMinAngle)
      .doc("Lowest pitch in degrees for onlyY (0)")
      .property("Speed", &S::Speed, &S::setSpeed)
      .doc("Interpolation rate per second (360: one frame)")
      .property("LookType", &S::LookType, &S::setLookType)
      .doc("LookStareType")
      .field("lookType", &S::lookType)
      .doc("LookStareType")
      .property("IsReseting", &S::IsReseting, &S::setIsReseting)
      .doc("Whether a turn-back runs; clearing it ends the turn-back")
      .method("Reset", &S::Reset)
      .doc("lockY: turns back to a world direction over the following frames")
      .params({"direction"})
      .endClass();

  using A = LookAtSmooth;
  // The lambdas pick one LookAt overload each, and overloadParams must list its names in the same
  // order. At the documented 360 degrees per second a quarter turn takes 0.25 seconds.
  m.beginClass<A, engine::Behaviour>("LookAtSmooth")
      .doc("Turns the object about the vertical axis toward a point at a fixed angular speed")
      .methodOverloads(
          "LookAt", [](A& a, engine::Vector3 p) { a.LookAt(p); },
          [](A& a, float x, float y, float z) { a.LookAt(x, y, z); })
      .doc("Starts turning toward a world point")
      .overloadParams({{"point"}, {"x", "y", "z"}})
      .method("StopLookAt", &A::StopLookAt)
      .doc("Ends the turn where it is")
      .method("SetRotateSpeed", &A::SetRotateSpeed)
      .doc("Turning speed in degrees per second (360), above 0")
      .params({"degreesPerSecond"})
      .endClass();
}

}  // namespace vastmoor
