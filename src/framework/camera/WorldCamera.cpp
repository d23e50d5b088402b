/*
 * Turns touch events into calls of the script callbacks and carries out the ground moves and
 * ground queries the scripts ask for. TouchBegin decides whether a touch belongs to the UI and
 * keeps that in _isTouchOnUI, which the later handlers of the gesture consult. The camera
 * manager's lock silences the touch handlers and the frame hook, but not MoveTo, TranslateXYZ or
 * the corner queries.
 */
#include "framework/camera/WorldCamera.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/math/Mathf.h"
#include "framework/camera/CameraManager.h"
#include "framework/camera/CameraMath.h"
#include "framework/diag/GameDebug.h"
#include "framework/input/TouchManager.h"
#include "framework/scene/SceneUIManager.h"
#include "ui/GObject.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Vector3;

namespace {
bool Locked() { return CameraManager::Instance().isLocked(); }
}  // namespace

// The transform is cached on the first enable only, while the subscriptions are made on each one,
// since OnDisable takes them away.
void WorldCamera::OnEnable() {
  if (!_switchedOn) {
    _switchedOn = true;
    _transform = transform();
  }
  TouchManager& touch = TouchManager::Instance();
  touch.AddTouchBegin({this, &WorldCamera::TouchBegin});
  touch.AddTouchEnd({this, &WorldCamera::TouchEnd});
  touch.AddSwipeBegin({this, &WorldCamera::MoveBegin});
  touch.AddSwipeEnd({this, &WorldCamera::MoveEnd});
  touch.AddPinchBegin({this, &WorldCamera::PinchBegin});
  touch.AddPinchAction({this, &WorldCamera::PinchAction});
}

// Must name the same object and method pairs as OnEnable; a handler added there and not removed
// here would stay subscribed after disabling.
void WorldCamera::OnDisable() {
  TouchManager& touch = TouchManager::Instance();
  touch.RemoveTouchBegin({this, &WorldCamera::TouchBegin});
  touch.RemoveTouchEnd({this, &WorldCamera::TouchEnd});
  touch.RemoveSwipeBegin({this, &WorldCamera::MoveBegin});
  touch.RemoveSwipeEnd({this, &WorldCamera::MoveEnd});
  touch.RemovePinchBegin({this, &WorldCamera::PinchBegin});
  touch.RemovePinchAction({this, &WorldCamera::PinchAction});
}

void WorldCamera::Update() {
  // Runs on each unlocked frame, with or without a finger down.
  if (!Locked() && _touchMoveCallback) _touchMoveCallback();
}

void WorldCamera::SetTouchCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                                   std::function<void(float, float)> moveEnd, std::function<void(float)> scaleWorld) {
  _touchBeginCallback = std::move(begin);
  _touchDownCallback = std::move(down);
  _touchMoveCallback = std::move(move);
  _moveBeginCallback = std::move(moveBegin);
  _moveEndCallback = std::move(moveEnd);
  _scaleWorldCallBack = std::move(scaleWorld);
}

void WorldCamera::ShowLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, true); }
void WorldCamera::HideLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, false); }

void WorldCamera::MoveTo(float x, float, float z, float& ox, float& oy, float& oz) {
  engine::Transform* t = transform();
  // The yaw-aligned vector is brought into local axes because Translate works in Self space; a
  // pitched camera thus still moves level. With the default factors, x 100 and z 50 become 100 and
  // 100 along the heading, and xSen makes that 1 unit each way.
  Vector3 local = t->InverseTransformDirection(camera_math::AlongYaw(*t, {x, 0, ySen * z}));
  ox = local.x, oy = local.y, oz = local.z;
  t->Translate(local * xSen, engine::Space::Self);
}

// Applies neither the heading nor ySen, so passing MoveTo's ox, oy, oz repeats the same step while
// the rotation is unchanged.
void WorldCamera::TranslateXYZ(float x, float y, float z) {
  transform()->Translate(Vector3{x, y, z} * xSen, engine::Space::Self);
}

bool WorldCamera::GetCorners(std::vector<Vector3>& corners) const {
  // Filled before the camera check, so the caller gets four points even when the answer is false.
  corners.assign(4, Vector3::zero());
  if (!_camera) return false;
  for (int i = 0; i < 4; ++i) {
    auto hit = camera_math::GroundPoint(_plane, _camera->ViewportPointToRay(camera_math::kViewCorners[i]));
    if (!hit) return false;
    corners[static_cast<std::size_t>(i)] = *hit;
  }
  return true;
}

namespace {
// Truncation toward zero, held inside the int range so that far corners cannot overflow.
int Truncate(float v) {
  // Only NaN differs from itself; it has no integer value and becomes 0.
  if (!(v == v)) return 0;
  constexpr float lo = static_cast<float>(std::numeric_limits<int>::min());
  constexpr float hi = 2147483520.0f;  // the largest float below 2^31
  // Clamping comes before the cast because converting an out-of-range float to int is undefined.
  // So 3e9 gives 2147483520 and -3.7 gives -3.
  return static_cast<int>(std::trunc(engine::Mathf::Clamp(v, lo, hi)));
}
}  // namespace

void WorldCamera::GetCornersVal(int& minX, int& minZ, int& maxX, int& maxZ) const {
  // Reversed extremes, so the first corner sets both ends.
  minX = minZ = std::numeric_limits<int>::max();
  maxX = maxZ = std::numeric_limits<int>::min();
  std::vector<Vector3> corners;
  // The answer is not needed, as missed corners are zero. With bottom corners (-10.2, -5.9) and
  // (10.2, -5.9) and the top ones missing, the box is x -10 to 10, z -5 to 0.
  GetCorners(corners);
  for (const Vector3& c : corners) {
    int x = Truncate(c.x), z = Truncate(c.z);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  }
}

bool WorldCamera::isTouchUINotWorldObj() const {
  // No target at all counts as a map touch; a disposed one counts as UI.
  ui::GObject* target = ui::Stage::inst().touchTarget();
  if (!target) return false;
  if (target->isDisposed()) return true;
  engine::GameObject* object = target->sceneObject();
  return !(object && object->CompareTag(buildingTag));
}

void WorldCamera::TouchBegin() {
  if (Locked()) return;
  // Decided anew for each finger that lands, so a second finger can change it in mid-gesture. The
  // begin callback goes out for the first finger only.
  _isTouchOnUI = isTouchUINotWorldObj();
  if (!_isTouchOnUI && ui::Stage::inst().touchCount() == 1 && _touchBeginCallback) _touchBeginCallback();
}

// Only the last finger's release counts; a gesture that held a pinch step ends without the
// down callback.
void WorldCamera::TouchEnd() {
  if (Locked() || _isTouchOnUI) return;
  int count = ui::Stage::inst().touchCount();
  if (count > 0) return;
  if (GameDebug::DEBUG) GameDebug::Log(fmt::format("Stage.inst.touchCount == {}", count));
  if (_isPinchAction) {
    _isPinchAction = false;
    if (GameDebug::DEBUG) GameDebug::Log("_isPinchAction == _isPinchAction==========");
    return;
  }
  if (_touchDownCallback) _touchDownCallback();
}

void WorldCamera::MoveBegin() {
  if (Locked() || _isTouchOnUI) return;
  _isMoveBegin = true;
  if (_moveBeginCallback) _moveBeginCallback();
}

void WorldCamera::MoveEnd(float x, float y) {
  // A swipe begun on the map still gets its end when a later finger landed on UI and set
  // _isTouchOnUI; otherwise the scripts would see a begin without an end.
  if (Locked() || (_isTouchOnUI && !_isMoveBegin)) return;
  _isMoveBegin = false;
  if (_moveEndCallback) _moveEndCallback(x, y);
}

void WorldCamera::PinchBegin() {
  if (Locked()) return;
  _zoomPos = _camera ? _camera->fieldOfView : 0.0f;
}

// The value goes to the scripts, which apply it; fingers apart give a smaller field of view.
void WorldCamera::PinchAction(float scale) {
  if (Locked()) return;
  _isPinchAction = true;
  if (_isTouchOnUI) return;
  if (GameDebug::DEBUG) GameDebug::Log(fmt::format("WorldCamera----->{}", 1 - scale));
  // Counted from the field of view at pinch begin, so steps do not add up. From 2.5 with the
  // defaults, scale 1.1 gives 2.0, and 0.9 gives 3.0, held to 2.8.
  float fov = engine::Mathf::Clamp(_zoomPos + (1 - scale) * _speed, _minFov, _maxFov);
  if (GameDebug::DEBUG) GameDebug::Log(fmt::format("WorldCamera----->set fieldOfView{}", fov));
  SceneUIManager::Instance().ApplyAll();
  if (_scaleWorldCallBack) _scaleWorldCallBack(fov);
}

}  // namespace vastmoor
