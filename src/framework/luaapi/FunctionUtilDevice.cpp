// FunctionUtil's animator, timeline and navigation calls (through FunctionUtilHooks) and its
// device functions: clipboard, GUIDs, gyroscope, clock, frame rate, skinning quality.
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/assets/AnimationClip.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilHooks.h"

namespace vastmoor {

namespace {

// Carries out script calls on animators, timelines, navigation and the device. The first three go
// through function slots in one shared FunctionUtilHooks object, which must be filled before the
// calls can work; the device calls go straight to the engine's Application and Input. For animator
// and timeline calls, an empty slot raises a runtime_error and a component the hook rejects raises
// an invalid_argument. Navigation sampling instead reports both an empty slot and a failed lookup
// as a miss.
[[noreturn]] void missing(const char* fn, const char* what) {
  throw std::runtime_error(std::string("FunctionUtil.") + fn + ": this build has no " + what);
}

[[noreturn]] void notA(const char* fn, const char* what) {
  throw std::invalid_argument(std::string("FunctionUtil.") + fn + ": the component is not " + what);
}

}  // namespace

// The object is built on the first call and returned by reference, so a hook assigned through it
// is seen by every later call.
FunctionUtilHooks& FunctionUtilHooks::current() {
  static FunctionUtilHooks hooks;
  return hooks;
}

ClipOverride ChooseClipOverride(const std::vector<std::string>& clipNames, const std::string& defaultAct,
                                const std::string& entryAct) {
  ClipOverride o;
  // The loop does not stop at a match, so the last match wins for both fields. With clips "idle",
  // "idle_b" and "run", defaultAct "idle" and entryAct "run" give source 1 and target "run".
  // Matching is by substring, and one clip can fill both fields.
  for (size_t i = 0; i < clipNames.size(); ++i) {
    if (clipNames[i].find(defaultAct) != std::string::npos) o.source = static_cast<int>(i);
    if (clipNames[i].find(entryAct) != std::string::npos) o.target = clipNames[i];
  }
  return o;
}

void FunctionUtil::SetAnimatorInteger(engine::Component& animator, const std::string& key, int value) {
  auto& hook = FunctionUtilHooks::current().setAnimatorInteger;
  if (!hook) missing("SetAnimatorInteger", "animator");
  if (!hook(animator, key, value)) notA("SetAnimatorInteger", "an animator");
}

void FunctionUtil::ChangeDefaultAnimationClip(engine::Component& animator, const std::string& defaultAct,
                                              const std::string& entryAct) {
  auto& hook = FunctionUtilHooks::current().animatorClips;
  if (!hook) missing("ChangeDefaultAnimationClip", "animator");
  auto controller = hook(animator);
  if (!controller) notA("ChangeDefaultAnimationClip", "an animator with a controller");
  std::vector<engine::AnimationClip*> clips = controller->clips();
  // The override goes in whether or not a clip changes.
  controller->installOverride();
  std::vector<std::string> names;
  names.reserve(clips.size());
  // A null clip still adds an empty name. That keeps names and clips the same length, so the
  // source index chosen from names picks the right entry of clips below.
  for (auto* c : clips) names.push_back(c ? c->name() : std::string());
  ClipOverride o = ChooseClipOverride(names, defaultAct, entryAct);
  if (o.found()) controller->overrideClip(o.target, clips[static_cast<size_t>(o.source)]);
}

void FunctionUtil::SetPlayableDirectorHandler(engine::Component& director,
                                              std::function<void(engine::Component*)> callback, int type) {
  // Other types are ignored without an error, and this comes before the hook test, so they stay
  // silent even when no hook is set.
  if (type < 0 || type > 2) return;
  auto& hook = FunctionUtilHooks::current().addDirectorHandler;
  if (!hook) missing("SetPlayableDirectorHandler", "timeline director");
  if (!hook(director, type, std::move(callback))) notA("SetPlayableDirectorHandler", "a timeline director");
}

void FunctionUtil::SampleNavMeshPosition(float x, float y, float z, float maxDistance, int areaMask, bool& val,
                                         float& tx, float& ty, float& tz) {
  engine::Vector3 hit;
  auto& hook = FunctionUtilHooks::current().sampleNavMesh;
  // Without a navigation mesh nothing is near: a miss.
  val = hook && hook({x, y, z}, maxDistance, areaMask, hit);
  // A hook may have written to hit before reporting failure; clearing it makes a miss give 0, 0,
  // 0.
  if (!val) hit = {};
  tx = hit.x, ty = hit.y, tz = hit.z;
}

void FunctionUtil::CopyText(const std::string& text) { engine::Application::instance().setSystemCopyBuffer(text); }

std::string FunctionUtil::GetGuid() { return engine::newGuid(); }

void FunctionUtil::EnabledGyroscope(bool enabled) { engine::Input::current().setGyroEnabled(enabled); }

engine::Quaternion FunctionUtil::GetGyroscopeAttitude() {
  auto a = engine::Input::current().gyroAttitude();
  return {a.x, a.y, a.z, a.w};
}

engine::Vector3 FunctionUtil::GetGyroscopeRotationRateUnbiased() {
  auto r = engine::Input::current().gyroRotationRateUnbiased();
  return {r.x, r.y, r.z};
}

std::int64_t FunctionUtil::GetMilliseconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Rounds to the nearest millisecond, where a cast to whole milliseconds would cut off: 1.6 ms
  // gives 2, not 1. The value is wall-clock time, so it can jump when the device's clock is
  // changed.
  return std::llround(std::chrono::duration<double, std::milli>(since).count());
}

void FunctionUtil::SetFrameRate(int fps) { engine::Application::instance().setTargetFrameRate(fps); }

void FunctionUtil::SetBlendWeight(int num) {
  // The engine decides which counts it accepts; its refusal is turned into an error here so the
  // script does not carry on unaware.
  if (!engine::Application::instance().setSkinWeights(num))
    throw std::invalid_argument("FunctionUtil.SetBlendWeight: num must be 1, 2 or 4, not " + std::to_string(num));
}

}  // namespace vastmoor
