// FunctionUtil's UI points, tweens and UI toolkit helpers for the scripts.
//   local x, y = FunctionUtil.ConverToUiPointNoGc(world, SceneType.CITY)
//   FunctionUtil.TweenMove(obj, 1, 2, 3, 0.5, Engine.Ease.OutBack, done)
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/assets/AudioClip.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/engine/UiConv.h"
#include "luabind/Module.h"

namespace vastmoor {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using Callback = std::function<void()>;

namespace {

// Binds the UI point, tween and UI toolkit functions to the script class. Functions with a single
// signature are bound by address. Lambdas serve where C++ overloads must be told apart, where
// defaults are filled in, or where a UI object arrives as a pointer. In that last case need turns
// the pointer into a reference, or raises an error with the function's name for nil. Floats taken
// by reference are not script arguments: they come back as results, as in local x, y =
// FunctionUtil.ConverToUiPointNoGc(world, kind).
template <class T>
T& need(T* p, const char* fn) {
  if (!p) throw std::invalid_argument(std::string("FunctionUtil.") + fn + ": the UI object is nil or destroyed");
  return *p;
}

}  // namespace

// Reference parameters don't appear in the params lists. ConverToUiPointNoGc has five C++
// parameters but lists two, because x and y are results.
void ExportFunctionUtilUi(luabind::Class<FunctionUtil, void>& cls) {
  // ConverToUiPoint has two C++ overloads, so its bare address would be ambiguous; the lambdas
  // name one each. The first returns a vector, the second x and y as two values. The lists in
  // overloadParams follow the order of the lambdas.
  cls.overloads(
         "ConverToUiPoint", [](Vector3 w, int kind) { return FunctionUtil::ConverToUiPoint(w, kind); },
         [](float x1, float y1, float z1, float& x, float& y) { FunctionUtil::ConverToUiPoint(x1, y1, z1, x, y); })
      .doc(
          "The UI point (pixels, top left) of a world point through a SceneType's camera, or x, y through the "
          "active camera")
      .overloadParams({{"world", "sceneType"}, {"x1", "y1", "z1"}})
      .function("ConverToUiPoint3", &FunctionUtil::ConverToUiPoint3)
      .doc("The UI point of a world point, with the depth along the view as z")
      .params({"world", "sceneType"})
      .function("ConverToUiPointNoGc", &FunctionUtil::ConverToUiPointNoGc)
      .doc("x, y of the UI point of a world point through a SceneType's camera")
      .params({"world", "sceneType"})
      .function("GlobalToLocalNoGc",
                [](ui::GObject* obj, Vector2 p, float& x, float& y) {
                  // GlobalToLocalNoGc takes a reference, so a nil object has to be caught here,
                  // before the pointer is dereferenced.
                  FunctionUtil::GlobalToLocalNoGc(need(obj, "GlobalToLocalNoGc"), p, x, y);
                })
      .doc("x, y of a screen point in the UI object's own coordinates")
      .params({"object", "point"})
      .function("UiGlobalToLocal", &FunctionUtil::UiGlobalToLocal)
      .doc("x, y of a screen point in the UI root's coordinates")
      .params({"x1", "y1"})
      .function("UiLocalToGlobal", &FunctionUtil::UiLocalToGlobal)
      .doc("x, y of a UI root point on the screen")
      .params({"x1", "y1"})
      .function("GetStageTouchXY", &FunctionUtil::GetStageTouchXY)
      .doc("x, y of the stage's latest touch position")
      .overloads(
          "TweenMove",
          [](GameObject& g, float x, float y, float z, float d, int ease, Callback complete, Callback update) {
            // No delay in this form, so 0 is passed, which TweenMove treats as none. The three
            // floats are gathered into the target vector.
            FunctionUtil::TweenMove(g, {x, y, z}, d, ease, 0, std::move(complete), std::move(update));
          },
          [](GameObject& g, Vector3 to, float d, int ease, Callback complete, Callback update) {
            // Same as the form above with the target as one vector, which shortens the argument
            // list by two.
            FunctionUtil::TweenMove(g, to, d, ease, 0, std::move(complete), std::move(update));
          },
          [](GameObject& g, float x, float y, float z, float d, int ease, float delay, Callback complete,
             Callback update) {
            // Differs from the first form by one more number between the ease and the callbacks.
            // In (obj, 1, 2, 3, 0.5, ease, 0.2, done) the 0.2 is the delay; without it, done would
            // follow the ease directly and the first form would fit. Keep that order when adding a
            // form, so that the argument types still tell them apart.
            FunctionUtil::TweenMove(g, {x, y, z}, d, ease, delay, std::move(complete), std::move(update));
          })
      .doc("Moves the world position over duration seconds with an ease 0-35, optionally after a delay")
      .overloadParams({{"obj", "x", "y", "z", "duration", "easeType", "completeCallback", "updateCallback"},
                       {"obj", "to", "duration", "easeType", "completeCallback", "updateCallback"},
                       {"obj", "x", "y", "z", "duration", "easeType", "delayTime", "completeCallback",
                        "updateCallback"}})
      .function("KillTween", &FunctionUtil::KillTween)
      .doc("Stops every tween of the object's transform without completing it")
      .params({"obj"})
      .function("AddComponentUIPanel", &FunctionUtil::AddComponentUIPanel)
      .doc("Adds the UI toolkit's panel component and returns it")
      .params({"obj"})
      .function("SetDefaultButtonAudio", &FunctionUtil::SetDefaultButtonAudio)
      .doc("The default click sound of buttons; nil clears it")
      .params({"clip"})
      .function("DrawPolygon", [](ui::GGraph* shape, const std::vector<Vector2>& points, float r, float g,
                                  float b) { FunctionUtil::DrawPolygon(need(shape, "DrawPolygon"), points, r, g, b); })
      .doc("Redraws the shape as a filled polygon through the points, colour (r, g, b)")
      .params({"shape", "points", "r", "g", "b"});
}

}  // namespace vastmoor
