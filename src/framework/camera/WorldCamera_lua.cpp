// WorldCamera for the scripts: the planar move, the visible ground, the zoom range and the
// fields they read and write.
#include "framework/camera/WorldCamera.h"
#include "luabind/Module.h"

namespace vastmoor {

// Binds the class under the name WorldCamera. Fields are bound directly, so a script's write
// reaches the next use with no setter between: a new xSen counts from the next MoveTo, and _minFov
// and _maxFov from the next pinch step. Keep _minFov at or below _maxFov, as PinchAction clamps
// between them.
void OpenWorldCameraLuaApi(luabind::Scope& m) {
  using C = WorldCamera;
  // The params lists name only the inputs; the reference parameters of MoveTo, GetCorners and
  // GetCornersVal come back as results, as their doc strings say. isTouchUINotWorldObj is a
  // property without a setter and looks at the stage's touch target on each read. OnEnable and
  // OnDisable are the component's own handlers, so calling one from a script changes the
  // subscriptions but not the enabled state. SetTouchCallback takes its handlers by position, so
  // the names in params must keep the C++ order. With xSen 0.01, TranslateXYZ(100, 0, 0) moves 1
  // unit.
  m.beginClass<C, engine::Behaviour>("WorldCamera")
      .doc(
          "The world map camera: sorts touches into map and UI ones, turns pinches into zoom values for the "
          "scripts, moves over the ground and reports the visible ground")
      .field("_minFov", &C::_minFov)
      .doc("Smallest field of view of a pinch, degrees")
      .field("_maxFov", &C::_maxFov)
      .doc("Largest field of view of a pinch, degrees")
      .field("_zoomPos", &C::_zoomPos)
      .doc("Field of view at the last pinch begin")
      .field("xSen", &C::xSen)
      .doc("Movement factor of MoveTo and TranslateXYZ")
      .field("ySen", &C::ySen)
      .doc("Extra factor on the forward part of MoveTo")
      .field("buildingTag", &C::buildingTag)
      .doc("The tag of map objects the player can touch")
      .property("isTouchUINotWorldObj", &C::isTouchUINotWorldObj)
      .doc("Whether the current touch target is something other than a map object")
      .method("OnEnable", &C::OnEnable)
      .doc("The enable handler: subscribes to the touch events")
      .method("OnDisable", &C::OnDisable)
      .doc("The disable handler: unsubscribes")
      .method("SetCamera", &C::SetCamera)
      .doc("The camera it drives")
      .params({"camera"})
      .method("GetCamera", &C::GetCamera)
      .doc("The camera it drives")
      .method("SetTouchCallback", &C::SetTouchCallback)
      .doc(
          "The six handlers: touch begin, touch down (last finger up), every frame, move begin, move end (x, y "
          "release velocity), scale (field of view)")
      .params({"begin", "down", "move", "moveBegin", "moveEnd", "scaleWorld"})
      .method("ShowLayer", &C::ShowLayer)
      .doc("Shows a layer (its culling-mask bit, layer mod 32)")
      .params({"layer"})
      .method("HideLayer", &C::HideLayer)
      .doc("Hides a layer")
      .params({"layer"})
      .method("MoveTo", &C::MoveTo)
      .doc(
          "Moves (x, ySen * z) times xSen over the ground along the camera's heading (y ignored); answers the "
          "local vector ox, oy, oz")
      .params({"x", "y", "z"})
      .method("TranslateXYZ", &C::TranslateXYZ)
      .doc("Moves (x, y, z) times xSen along the camera's own axes")
      .params({"x", "y", "z"})
      .method("GetCorners", &C::GetCorners)
      .doc(
          "hit, corners: the ground points under the view's bottom-left, bottom-right, top-left and top-right "
          "corners; hit is false when one misses (it and the later ones are (0, 0, 0))")
      .method("GetCornersVal", &C::GetCornersVal)
      .doc("minX, minZ, maxX, maxZ: the visible ground's box in whole units (a missed corner counts as 0, 0)")
      .endClass();
}

}  // namespace vastmoor
