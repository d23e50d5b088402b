// DepthTextureCamera, CameraRenderTo and DrawCircle for the scripts.
#include <memory>

#include "engine/Transform.h"
#include "framework/camera/CameraRenderComponents.h"
#include "framework/luaapi/EngineConv.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

namespace {

// Calls the script's handler with a texture that Lua then owns.
CameraRenderTo::Handler ownedTextureHandler(luabind::Function<void(engine::Texture2D*)> fn) {
  // An empty handler stays empty on the C++ side, so the capture task's own test skips the call.
  if (!fn) return {};
  // The closure keeps the script function referenced for as long as the capture task holds the
  // handler. std::function needs it to be copyable, so what it captures must be as well.
  return [fn = std::move(fn)](std::unique_ptr<engine::Texture2D> tex) {
    const luabind::Ref* ref = fn.ref();
    // On this return and the next, tex still owns the texture and frees it when the handler ends.
    if (!ref || !ref->valid()) return;
    lua_State* L = ref->state();
    if (!luabind::detail::beginCall(L, *ref, 1)) return;
    // Pushed as a unique_ptr, not as the raw pointer of the script function's signature, because
    // this form hands over ownership. From here on, the texture's lifetime is Lua's concern.
    luabind::Conv<std::unique_ptr<engine::Texture2D>>::push(L, std::move(tex));
    // After a successful call one value is taken off again, which keeps repeated captures from
    // growing the Lua stack.
    if (luabind::detail::finishCall(L, -3, 1, 0)) lua_pop(L, 1);
  };
}

}  // namespace

void OpenCameraRenderLuaApi(luabind::State& state) {
  luabind::Module m(state);
  using D = DepthTextureCamera;
  // SetLightMatrix is static and bound with function, so scripts call it without a component, for
  // whichever camera they pass.
  m.beginClass<D, engine::Behaviour>("DepthTextureCamera")
      .doc("Renders its camera every frame with \"vemto/DeapthTextureShader\" into _rt and publishes it and its matrix")
      .field("_camera", &D::_camera)
      .doc("The camera on the same object")
      .field("_rt", &D::_rt)
      .doc("Target of the depth rendering, given by scene data")
      .field("encodeShader", &D::encodeShader)
      .doc("The replacement shader")
      .function("SetLightMatrix", &D::SetLightMatrix)
      .doc("Publishes lightCamera's world-to-depth-texture matrix as the global shader matrix name")
      .params({"lightCamera", "name"})
      .endClass();

  using C = CameraRenderTo;
  // StartRender goes through a lambda because the C++ handler takes a unique_ptr while the script
  // function is declared with a plain pointer; ownedTextureHandler bridges the two.
  m.beginClass<C, engine::Behaviour>("CameraRenderTo")
      .doc("Renders its camera off-screen and hands out captures of a centred rectangle")
      .field("rt", &C::rt)
      .doc("The camera's off-screen target")
      .field("mCamera", &C::mCamera)
      .doc("The camera on the same object")
      .method("StartRender",
              [](C& self, float cx, float cy, float w, float h, float time,
                 luabind::Function<void(engine::Texture2D*)> handler) {
                self.StartRender(cx, cy, w, h, time, ownedTextureHandler(std::move(handler)));
              })
      .doc(
          "Switches the object on and captures after one frame, then every frame (time 0), every time seconds or once "
          "(time < 0); the handler owns each new texture")
      .params({"center_x_offset", "center_y_offset", "width", "height", "time", "RenderHandler"})
      .method("StopRender", &C::StopRender)
      .doc("Ends every capture and switches the object off")
      .endClass();

  // Both functions are static and take the transform as an argument, so a script can draw a circle
  // on an object that has no DrawCircle component.
  m.beginClass<DrawCircle, engine::Behaviour>("DrawCircle")
      .doc("Draws a flat circle around its object with a line renderer")
      .function("ToDrawCircle", &DrawCircle::ToDrawCircle)
      .doc("101 points around center at radius, from t's forward direction; the last closes the circle")
      .params({"t", "center", "radius"})
      .function("GetLineRenderer", &DrawCircle::GetLineRenderer)
      .doc("t's line renderer, added with width 0.1 when missing")
      .params({"t"})
      .endClass();
}

}  // namespace vastmoor
