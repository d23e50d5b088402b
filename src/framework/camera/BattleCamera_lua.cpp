// BattleCamera for the scripts: the pick and drag callbacks, the bound and SetBound.
#include "engine/GameObject.h"
#include "framework/camera/BattleCamera.h"
#include "luabind/Module.h"

namespace vastmoor {

// Only what scripts need is registered: the ray caster hooks, the press state and the corner array
// stay on the C++ side. The three callbacks are plain fields, so a script sets them by assignment,
// and Release tests each one before calling it, which makes leaving any of them unset valid.
void OpenBattleCameraLuaApi(luabind::Scope& m) {
  using C = BattleCamera;
  // Each doc and params call follows the entry it describes, so they have to move together. The 5
  // pixels in the DragEnd text repeat kTapDistance and need changing with it.
  m.beginClass<C, engine::Behaviour>("BattleCamera")
      .doc(
          "The battle camera: a tap picks a scene object by its collider, a drag's end is reported, and SetBound "
          "keeps the view inside cameraBound")
      .field("rayDistance", &C::rayDistance)
      .doc("Longest pick ray")
      .field("cameraDragSpeed", &C::cameraDragSpeed)
      .doc("Kept for the scripts; not used by the camera")
      .field("clickLayer", &C::clickLayer)
      .doc("The layer picks are limited to; empty: every layer")
      .field("cameraBound", &C::cameraBound)
      .doc("The allowed area: x smallest x, y largest x, z largest z, w smallest z")
      .field("TouchSceneObj", &C::TouchSceneObj)
      .doc("Called with the picked scene object")
      .field("TouchScenePoint", &C::TouchScenePoint)
      .doc("Called with the picked point (x, y, z)")
      .field("DragEnd", &C::DragEnd)
      .doc("Called when a press that moved 5 pixels or more ends")
      .method("SetCamera", &C::SetCamera)
      .doc("The camera it drives")
      .params({"camera"})
      .method("GetCamera", &C::GetCamera)
      .doc("The camera it drives")
      .method("ShowLayer", &C::ShowLayer)
      .doc("Shows a layer (its culling-mask bit, layer mod 32)")
      .params({"layer"})
      .method("HideLayer", &C::HideLayer)
      .doc("Hides a layer")
      .params({"layer"})
      .method("SetBound", &C::SetBound)
      .doc("Moves the camera so that its view lies inside cameraBound")
      .endClass();
}

}  // namespace vastmoor
