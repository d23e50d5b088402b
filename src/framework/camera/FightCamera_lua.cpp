// FightCamera for the scripts: zoom range and factors, the area check and its pieces.
#include "framework/camera/FightCamera.h"
#include "luabind/Module.h"

namespace vastmoor {

// Binds the class under names given as strings, so renaming a C++ member leaves the script names
// alone. Some members have two names: minSize and _minFov reach the same value, as do maxSize and
// _maxFov. Changing a limit does not touch the current field of view; the next pinch step clamps
// to it, and the normalised zoom follows only after resizeZoom.
void OpenFightCameraLuaApi(luabind::Scope& m) {
  using C = FightCamera;
  // CheckLimit has an effect only once SetPointCfg has supplied an area, and it must be set again
  // after each disable. CheckIsOut called from a script moves the camera even while CheckLimit is
  // off; it accepts the corners that GetCameraToMapPoint returns, after a check for nil.
  // cameraFieldOfView reads 0 without a camera and ignores writes then; with one, a write is
  // neither clamped to the limits nor checked against the area. With PinchParma at 5, a pinch
  // scale of 0.8 adds (1 - 0.8) * 5 = 1 degree.
  m.beginClass<C, engine::Behaviour>("FightCamera")
      .doc(
          "The fight camera: drags pan, pinches zoom through the field of view, and the area check keeps the "
          "visible ground inside pointCfg")
      .field("_minFov", &C::_minFov)
      .doc("Smallest field of view, degrees")
      .field("_maxFov", &C::_maxFov)
      .doc("Largest field of view, degrees")
      .property("cameraFieldOfView", &C::cameraFieldOfView, [](C& c, float v) { c.setCameraFieldOfView(v); })
      .doc("The camera's field of view")
      .property(
          "minSize", [](C& c) { return c._minFov; }, [](C& c, float v) { c._minFov = v; })
      .doc("Smallest field of view, degrees")
      .property(
          "maxSize", [](C& c) { return c._maxFov; }, [](C& c, float v) { c._maxFov = v; })
      .doc("Largest field of view, degrees")
      .property(
          "CheckLimit", [](C& c) { return c.checkLimit; }, [](C& c, bool v) { c.checkLimit = v; })
      .doc("Whether the area check is on; switched off whenever the camera is")
      .property(
          "PinchParma", [](C& c) { return c._speed; }, [](C& c, float v) { c._speed = v; })
      .doc("Degrees of field of view per unit of (1 - pinch scale)")
      .property(
          "PinchParmaPC", [](C& c) { return c._speedPC; }, [](C& c, float v) { c._speedPC = v; })
      .doc("Kept for the scripts; not used by the camera")
      .property(
          "MoveParma", [](C& c) { return c.moveRate; }, [](C& c, float v) { c.moveRate = v; })
      .doc("Drag factor")
      .method("OnEnable", &C::OnEnable)
      .doc("The enable handler: subscribes to the touch events")
      .method("OnDisable", &C::OnDisable)
      .doc("The disable handler: unsubscribes and switches the area check off")
      .method("SetCamera", &C::SetCamera)
      .doc("The camera it drives; takes the normalised zoom from its field of view")
      .params({"camera"})
      .method("GetCamera", &C::GetCamera)
      .doc("The camera it drives")
      .method("SetTouchCallback", &C::SetTouchCallback)
      .doc("Called at a one-finger touch outside UI")
      .params({"callback"})
      .method("ShowLayer", &C::ShowLayer)
      .doc("Shows a layer (its culling-mask bit, layer mod 32)")
      .params({"layer"})
      .method("HideLayer", &C::HideLayer)
      .doc("Hides a layer")
      .params({"layer"})
      .method("StopMove", &C::StopMove)
      .doc("Ignores drags until the finger is lifted")
      .method("resizeZoom", &C::resizeZoom)
      .doc("Takes the normalised zoom from the current field of view")
      .method("SetPointCfg", &C::SetPointCfg)
      .doc("The allowed ground area's corners, in order along its edges (three at least)")
      .params({"points"})
      .method("GetCameraToMapPoint", &C::GetCameraToMapPoint)
      .doc("The ground points under the view's four corners, or nil when one misses")
      .method("CheckIsOut", &C::CheckIsOut)
      .doc(
          "True when the view (cameraPos corners) is larger than the area posCfg along an axis; otherwise moves "
          "the camera back inside by the overshoot and answers false")
      .params({"posCfg", "cameraPos"})
      .endClass();
}

}  // namespace vastmoor
