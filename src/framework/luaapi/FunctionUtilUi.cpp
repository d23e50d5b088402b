// FunctionUtil's UI-coordinate conversions, tweens and UI toolkit helpers.
#include <stdexcept>
#include <string>

#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/assets/AudioClip.h"
#include "engine/tween/Tween.h"
#include "framework/camera/CameraManager.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilHooks.h"
#include "ui/GGraph.h"
#include "ui/GObject.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace vastmoor {

using engine::Vector2;
using engine::Vector3;

namespace {

// The camera of a scene kind, or the active one for NONE.
const engine::Camera& cameraOf(int sceneType, const char* fn) {
  // SceneType::NONE selects whichever camera is active now, so the same world point can convert
  // differently after a camera switch.
  auto& cm = CameraManager::Instance();
  const engine::Camera* c =
      sceneType != static_cast<int>(SceneType::NONE) ? cm.getCamera(sceneType) : cm.getActiveCamera();
  // Covers both lookups, so callers get a reference and need no null check. fn puts the
  // script-facing function name into the message.
  if (!c)
    throw std::runtime_error(std::string("FunctionUtil.") + fn + ": no camera for scene kind " +
                             std::to_string(sceneType));
  return *c;
}

// The camera's screen point with y measured from the top; no scaling to the UI's design size.
Vector3 uiPoint(Vector3 world, int sceneType, const char* fn) {
  // The shared path of all the ConverToUiPoint variants, so a change here reaches each of them.
  Vector3 p = cameraOf(sceneType, fn).WorldToScreenPoint(world);
  // Screen y grows upwards and UI y downwards: on a screen 1080 high, a camera y of 100 becomes
  // 980. z passes through unchanged.
  return {p.x, static_cast<float>(engine::Application::instance().screenHeight()) - p.y, p.z};
}

ui::GRoot& root(const char* fn) {
  // Looked up on each call, so a conversion made while no UI root exists raises an error instead
  // of using a null pointer.
  ui::GRoot* r = ui::GRoot::inst();
  if (!r) throw std::runtime_error(std::string("FunctionUtil.") + fn + ": the UI root is missing");
  return *r;
}

}  // namespace

Vector2 FunctionUtil::ConverToUiPoint(Vector3 world, int sceneType) {
  return Vector2::From(uiPoint(world, sceneType, "ConverToUiPoint"));
}

Vector3 FunctionUtil::ConverToUiPoint3(Vector3 world, int sceneType) {
  return uiPoint(world, sceneType, "ConverToUiPoint3");
}

// Gives the same result as ConverToUiPoint, but writes two floats to the caller's variables
// instead of returning a vector.
void FunctionUtil::ConverToUiPointNoGc(Vector3 world, float& x, float& y, int sceneType) {
  Vector3 p = uiPoint(world, sceneType, "ConverToUiPointNoGc");
  x = p.x, y = p.y;
}

void FunctionUtil::ConverToUiPoint(float x1, float y1, float z1, float& x, float& y) {
  // This overload has no scene kind and passes NONE, so it depends on an active camera and raises
  // when there is none.
  Vector3 p = uiPoint({x1, y1, z1}, static_cast<int>(SceneType::NONE), "ConverToUiPoint");
  x = p.x, y = p.y;
}

void FunctionUtil::GlobalToLocalNoGc(ui::GObject& obj, Vector2 point, float& x, float& y) {
  // Converts relative to the given object, whereas UiGlobalToLocal below converts relative to the
  // UI root.
  ui::Vec2 p = obj.GlobalToLocal({point.x, point.y});
  x = p.x, y = p.y;
}

void FunctionUtil::UiGlobalToLocal(float x1, float y1, float& x, float& y) {
  ui::Vec2 p = root("UiGlobalToLocal").GlobalToLocal({x1, y1});
  x = p.x, y = p.y;
}

void FunctionUtil::UiLocalToGlobal(float x1, float y1, float& x, float& y) {
  ui::Vec2 p = root("UiLocalToGlobal").LocalToGlobal({x1, y1});
  x = p.x, y = p.y;
}

void FunctionUtil::GetStageTouchXY(float& x, float& y) {
  ui::Vec2 p = ui::Stage::inst().touchPosition();
  x = p.x, y = p.y;
}

void FunctionUtil::TweenMove(engine::GameObject& obj, Vector3 to, float duration, int easeType, float delayTime,
                             std::function<void()> complete, std::function<void()> update) {
  // Checked before the tween is made, so a wrong ease number raises without leaving a
  // half-configured tween behind.
  auto ease = engine::tween::easeFromInt(easeType);
  if (!ease)
    throw std::invalid_argument("FunctionUtil.TweenMove: easeType must be 0 to 35, not " + std::to_string(easeType));
  auto tween = engine::tween::Move(obj.transform(), to, duration);
  tween->SetEase(*ease);
  // Zero or a negative delay leaves the tween's delay untouched. The script overloads without a
  // delay rely on this by passing 0.
  if (delayTime > 0) tween->SetDelay(delayTime);
  // An empty std::function throws when called, so a callback the script left out is never
  // attached.
  if (complete) tween->OnComplete(std::move(complete));
  if (update) tween->OnUpdate(std::move(update));
}

void FunctionUtil::KillTween(engine::GameObject& obj) {
  // Tweens are found by the object's transform, the same target TweenMove gives them. false means
  // they are stopped where they are.
  engine::tween::TweenManager::current().Kill(obj.transform(), false);
}

engine::Component* FunctionUtil::AddComponentUIPanel(engine::GameObject& obj) {
  // The hook is installed by the client at start. Without the test below, an empty one would fail
  // with an error that doesn't say what is missing.
  auto& hook = FunctionUtilHooks::current().addUIPanel;
  if (!hook) throw std::runtime_error("FunctionUtil.AddComponentUIPanel: this build has no UI panel component");
  return hook(obj);
}

void FunctionUtil::SetDefaultButtonAudio(engine::AudioClip* clip) {
  // Kept as a reference that empties when the clip is released.
  if (clip)
    ui::UIConfig::buttonSound = engine::Ref<engine::AudioClip>(clip);
  else
    ui::UIConfig::buttonSound.reset();
}

void FunctionUtil::DrawPolygon(ui::GGraph& shape, const std::vector<Vector2>& points, float r, float g, float b) {
  // The toolkit has its own vector type, so the points are copied one by one, in order. The fill
  // is opaque: alpha is fixed at 1.
  std::vector<ui::Vec2> pts;
  pts.reserve(points.size());
  for (const auto& p : points) pts.push_back({p.x, p.y});
  shape.DrawPolygon(std::move(pts), ui::Color{r, g, b, 1});
}

}  // namespace vastmoor
