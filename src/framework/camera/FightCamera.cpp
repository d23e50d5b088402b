/*
 * Drives the fight camera from TouchManager's events: swipes translate it, pinches set its field
 * of view, and both stop under CameraManager's lock. A step is applied first and checked
 * afterwards: AreaRefuses projects the view's corners onto the ground and hands them to
 * CheckIsOut. That either shifts the camera back itself, or answers true so that the handler
 * restores the value it saved beforehand. Swipe and pinch steps end by calling SceneUIManager's
 * ApplyAll, even when the step was undone.
 */
#include "framework/camera/FightCamera.h"

#include <limits>

#include "engine/GameObject.h"
#include "engine/math/Mathf.h"
#include "framework/camera/CameraManager.h"
#include "framework/camera/CameraMath.h"
#include "framework/input/TouchManager.h"
#include "framework/scene/SceneUIManager.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Vector3;

namespace {
bool Locked() { return CameraManager::Instance().isLocked(); }
}  // namespace

void FightCamera::OnEnable() {
  if (!_switchedOn) {
    _switchedOn = true;
    _transform = transform();
  }
  TouchManager& touch = TouchManager::Instance();
  touch.AddTouchBegin({this, &FightCamera::TouchBegin});
  touch.AddTouchEnd({this, &FightCamera::TouchEnd});
  touch.AddSwipeMove({this, &FightCamera::SwipeMove});
  touch.AddPinchBegin({this, &FightCamera::PinchBegin});
  touch.AddPinchAction({this, &FightCamera::PinchAction});
}

// The area check is per fight: the scripts switch it on again for the next one.
void FightCamera::OnDisable() {
  checkLimit = false;
  TouchManager& touch = TouchManager::Instance();
  touch.RemoveTouchBegin({this, &FightCamera::TouchBegin});
  touch.RemoveTouchEnd({this, &FightCamera::TouchEnd});
  touch.RemoveSwipeMove({this, &FightCamera::SwipeMove});
  touch.RemovePinchBegin({this, &FightCamera::PinchBegin});
  touch.RemovePinchAction({this, &FightCamera::PinchAction});
}

// With the limits 7 and 10.5 a field of view of 8.75 gives 0.5. The result is not clamped, and
// equal limits give 0 instead of a division by zero.
float FightCamera::NormalisedZoom(float fov) const {
  float range = _maxFov - _minFov;
  return range != 0 ? (fov - _minFov) / range : 0.0f;
}

void FightCamera::SetCamera(engine::Camera* camera) {
  _camera = camera;
  resizeZoom();
}

void FightCamera::resizeZoom() {
  if (_camera) _zoomPos = NormalisedZoom(_camera->fieldOfView);
}

void FightCamera::ShowLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, true); }
void FightCamera::HideLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, false); }

void FightCamera::StopMove() {
  if (!Locked()) _stopMove = true;
}

std::optional<FightCamera::Points> FightCamera::GetCameraToMapPoint() const {
  if (!_camera) return std::nullopt;
  Points corners;
  for (const Vector3& v : camera_math::kViewCorners) {
    auto hit = camera_math::GroundPoint(_plane, _camera->ViewportPointToRay(v));
    // One missing corner drops the whole result; AreaRefuses then answers false and the step
    // stands unchecked.
    if (!hit) return std::nullopt;
    corners.push_back(*hit);
  }
  return corners;
}

// Projects both sets of points on the directions of the area's first two edges and compares the
// ranges. With the area at 0 to 10 on an axis and view corners at 8 and 12, the correction is 10 -
// 12 = -2 along it.
bool FightCamera::CheckIsOut(const Points& posCfg, const Points& cameraPos) {
  if (posCfg.size() < 3) return false;
  Vector3 axisA = (posCfg[1] - posCfg[0]).normalized();
  Vector3 axisB = (posCfg[2] - posCfg[1]).normalized();
  float minA = std::numeric_limits<float>::max(), maxA = -std::numeric_limits<float>::max();
  float minB = minA, maxB = maxA;
  for (const Vector3& p : posCfg) {
    float r = Vector3::Dot(p, axisA), t = Vector3::Dot(p, axisB);
    minA = std::min(minA, r), maxA = std::max(maxA, r);
    minB = std::min(minB, t), maxB = std::max(maxB, t);
  }
  // The largest overshoot past each side; the sign says which side.
  struct Side {
    float correction = 0;
    bool over = false, under = false;
    void See(float v, float lo, float hi) {
      if (v > hi) {
        float c = hi - v;
        if (c < correction) correction = c, over = true;
      } else if (v < lo) {
        float c = lo - v;
        if (c > correction) correction = c, under = true;
      }
    }
  } a, b;
  for (const Vector3& q : cameraPos) {
    a.See(Vector3::Dot(q, axisA), minA, maxA);
    b.See(Vector3::Dot(q, axisB), minB, maxB);
  }
  // Corners beyond both sides of one axis, say -1 and 12 against 0 to 10, cannot be cured by a
  // shift, so nothing moves.
  if ((b.over && b.under) || (a.over && a.under)) return true;
  transform()->Translate(axisA * a.correction + axisB * b.correction, engine::Space::World);
  return false;
}

bool FightCamera::AreaRefuses() {
  if (!checkLimit || !pointCfg) return false;
  auto corners = GetCameraToMapPoint();
  return corners && CheckIsOut(*pointCfg, *corners);
}

void FightCamera::TouchBegin() {
  const ui::Stage& stage = ui::Stage::inst();
  if (Locked() || stage.isTouchOnUI() || stage.touchCount() != 1) return;
  if (_touchCallback) _touchCallback();
}

void FightCamera::TouchEnd() {
  if (!Locked()) _stopMove = false;
}

// The ground follows the finger: x to the right moves the camera left, scaled by the zoom.
void FightCamera::SwipeMove(float x, float y) {
  if (!gameObject()->activeInHierarchy() || _stopMove || Locked() || !_camera) return;
  float fov = _camera->fieldOfView;
  engine::Transform* t = transform();
  Vector3 p0 = t->position();
  Vector3 local = t->InverseTransformDirection(camera_math::AlongYaw(*t, {x * -1.5f, 0, y * 2.3f}));
  // At a field of view of 10 the factor is 10 / 10 * 0.02 = 0.02, so x = 10 contributes 10 * -1.5
  // * 0.02 = -0.3. The offset was made local above because this call works in Self space.
  t->Translate(local * (fov / 10 * moveRate), engine::Space::Self);
  if (AreaRefuses()) t->setPosition(p0);
  SceneUIManager::Instance().ApplyAll();
}

void FightCamera::PinchBegin() {
  if (!Locked() && _camera) _zoomPos = _camera->fieldOfView;
}

void FightCamera::PinchAction(float scale) {
  if (ui::Stage::inst().isTouchOnUI() || Locked() || !_camera) return;
  float fov0 = _camera->fieldOfView;
  // Each step starts from the field of view stored at the pinch's begin, so steps don't add up.
  // From 9 with speed 5, scale 1.2 gives 8, while scale 0.5 gives 11.5, clamped to 10.5.
  _camera->fieldOfView = engine::Mathf::Clamp(_zoomPos + (1 - scale) * _speed, _minFov, _maxFov);
  if (AreaRefuses()) _camera->fieldOfView = fov0;
  SceneUIManager::Instance().ApplyAll();
}

}  // namespace vastmoor
