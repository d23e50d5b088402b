/*
 * Pans, zooms and glides an orthographic camera over a rectangular map and reports taps and moves
 * through callbacks. OnEnable subscribes to the touch manager; a swipe begins by recording whether
 * it started on UI, then moves the camera, and its end starts a tween that slows down. Moves from
 * swipes, glides, pinches and edge scrolling pass through SetInBounds, which needs SetMapSize to
 * have run. The global lock, the camera's own locks and the UI flag decide which gestures count.
 * _moveDir chooses between an x/y map and an x/z one.
 */
#include "framework/camera/CityCamera.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/math/Mathf.h"
#include "framework/camera/CameraManager.h"
#include "framework/diag/GameDebug.h"
#include "framework/input/TouchManager.h"
#include "ui/GObject.h"
#include "ui/Stage.h"
#include "ui/Timers.h"

namespace vastmoor {

using engine::Vector2;
using engine::Vector3;

// The tween and the timer are held by other systems and would go on running after this object is
// gone.
CityCamera::~CityCamera() {
  if (_glide) _glide->Kill();
  StopFollow();
}

float CityCamera::Size() const { return _camera ? _camera->orthographicSize : _initSize; }

void CityCamera::SetSize(float size) {
  if (_camera) _camera->orthographicSize = size;
}

// 0 at the smallest size and 1 at the largest: with limits 5 and 15, size 10 gives 0.5. A size
// outside the limits gives a value outside 0..1, and equal limits give 0 instead of a division by
// zero.
float CityCamera::NormalisedZoom(float size) const {
  float range = _maxSize - _minSize;
  return range != 0 ? (size - _minSize) / range : 0.0f;
}

Vector3 CityCamera::Position() const { return transform()->localPosition(); }

void CityCamera::SetLocalPosition(Vector3 p) { transform()->setLocalPosition(p); }

Vector2 CityCamera::PlaneOf(Vector3 p) const { return _moveDir == 0 ? Vector2{p.x, p.y} : Vector2{p.x, p.z}; }

void CityCamera::OnEnable() {
  // Centring and the initial zoom happen on the first enable only; later ones keep the view where
  // the player left it.
  if (!_switchedOn) {
    _switchedOn = true;
    _transform = transform();
    SetCameraCenter();
    SetSize(_initSize);
    _zoomPos = NormalisedZoom(_initSize);
  }
  TouchManager& touch = TouchManager::Instance();
  // The camera makes its own UI test in SwipeBegin, where a building does not count as UI.
  touch.checkTouchUI = false;
  touch.AddTouchBegin({this, &CityCamera::TouchBegin});
  touch.AddSwipeBegin({this, &CityCamera::SwipeBegin});
  touch.AddSwipeMove({this, &CityCamera::SwipeMove});
  touch.AddTouchBegin({this, &CityCamera::ClickCityObj});
  touch.AddPinchBegin({this, &CityCamera::PinchBegin});
  touch.AddPinchAction({this, &CityCamera::PinchAction});
  touch.AddSwipeEnd({this, &CityCamera::SwipEnd});
  _subscribed = true;
}

// Must mirror the subscriptions in OnEnable one for one. The flag makes a call without a preceding
// OnEnable do nothing.
void CityCamera::OnDisable() {
  if (!_subscribed) return;
  _subscribed = false;
  TouchManager& touch = TouchManager::Instance();
  touch.checkTouchUI = true;
  touch.RemoveTouchBegin({this, &CityCamera::TouchBegin});
  touch.RemoveSwipeBegin({this, &CityCamera::SwipeBegin});
  touch.RemoveSwipeMove({this, &CityCamera::SwipeMove});
  touch.RemoveTouchBegin({this, &CityCamera::ClickCityObj});
  touch.RemovePinchBegin({this, &CityCamera::PinchBegin});
  touch.RemovePinchAction({this, &CityCamera::PinchAction});
  touch.RemoveSwipeEnd({this, &CityCamera::SwipEnd});
}

void CityCamera::SetMapSize(float x, float y, float width, float hight) {
  _maxW = width;
  _maxH = hight;
  zeroX = x;
  zeroY = y;
  // Corners run round the rectangle from the lowest x and y. SetInBounds takes the limits by
  // index: 0 for both lower ones, 1 for the upper x, 2 for the upper y.
  bounds = std::array<Vector2, 4>{Vector2{x, y}, Vector2{x + width, y}, Vector2{x + width, y + hight},
                                  Vector2{x, y + hight}};
}

void CityCamera::SetCameraCenter() {
  SetLocalPosition(_moveDir != 0 ? Vector3{_maxW / 2, -200, _maxH / 2} : Vector3{_maxW / 2, _maxH / 2, -200});
}

// Takes position and size as given, with no clamping to the map or to the zoom limits, and sets
// the world position.
void CityCamera::SetCameraPos(float x, float y, float z, float size) {
  SetSize(size);
  _zoomPos = NormalisedZoom(size);
  transform()->setPosition({x, y, z});
}

void CityCamera::UpdateZoomPos() { _zoomPos = NormalisedZoom(Size()); }

void CityCamera::SetInBounds() { SetInBounds(transform()->position()); }

// The upper limit is tested first, so a view wider than the map sits at the upper limit, or
// at the lower one when the position is below the upper.
void CityCamera::SetInBounds(Vector3 p) {
  // Before SetMapSize this returns without writing p, so a swipe leaves the camera in place
  // although its events still fire.
  if (!bounds) return;
  const auto& b = *bounds;
  float hh = Size();
  // The orthographic size is half the view's height. With size 10 and aspect 1.5 the half width is
  // 15, so on a map from 0 to 100 x stays within 15..85.
  float hw = hh * (_camera ? _camera->aspect() : 1.0f);
  if (p.x > b[1].x - hw)
    p.x = b[1].x - hw;
  else if (p.x < b[0].x + hw)
    p.x = b[0].x + hw;
  // A reference into p, so the clamp below changes the position that is then stored.
  float& v = _moveDir == 0 ? p.y : p.z;
  if (v > b[2].y - hh)
    v = b[2].y - hh;
  else if (v < b[0].y + hh)
    v = b[0].y + hh;
  SetLocalPosition(p);
}

void CityCamera::CameraStop() {
  if (_glide) _glide->Kill();
  _glide.reset();
}

bool CityCamera::CanPan() const {
  return gameObject()->activeInHierarchy() && !CameraManager::Instance().isLocked() && !_isTouchOnUI && !_lockMove;
}

void CityCamera::SwipeMove(float x, float y) {
  if (!CanPan()) return;
  // Scaling by the size makes the same finger travel cover the same share of the view at each zoom
  // level.
  float k = touchMoveSpeed * Size();
  Vector3 step = _moveDir == 0 ? Vector3{-x * k, y * k, 0} : Vector3{-x * k, 0, y * k};
  Vector3 p = Position() + step;
  SetInBounds(p);
  if (cameraMoveEvent) cameraMoveEvent();
  Vector2 requested = PlaneOf(p);  // before the clamp
  if (DragEvent) DragEvent(requested.x, requested.y);
}

// Constant deceleration moveSlow from the release speed m: the glide lasts m / moveSlow and
// covers m^2 / (2 moveSlow), which a quadratic ease-out over that time traces exactly.
void CityCamera::SwipEnd(float x, float y) {
  if (!CanPan()) return;
  Vector3 v = (_moveDir == 0 ? Vector3{-x, y, 0} : Vector3{-x, 0, y}) * (moveSpeed * Size());
  float m = v.magnitude();
  Vector3 dir = m > 0 ? v / m : Vector3::zero();
  // With m = 20 and moveSlow = 40 the glide lasts 0.5 and covers 400 / 80 = 5. A moveSlow of 0 or
  // less gives no glide distance at all.
  float duration = moveSlow > 0 ? m / moveSlow : 0.0f;
  float distance = moveSlow > 0 ? m * m / (2 * moveSlow) : 0.0f;
  Vector3 target = Position() + dir * distance;
  // Ends an earlier glide, so that two tweens never pull the camera at once.
  CameraStop();
  _glide = engine::tween::Move(transform(), target, duration);
  _glide->SetEase(engine::tween::Ease::OutQuad);
  Vector2 end = PlaneOf(target);
  // The tween can outlive the component, so its callbacks hold a checked reference instead of a
  // bare this.
  engine::Ref<CityCamera> self(this);
  _glide->OnUpdate([self, end] {
    if (!self) return;
    // The tween heads for the unclamped target, so each step is pulled back to the map and the
    // camera rests at the border until the time is up. DragEvent gets that unclamped target
    // throughout.
    self->SetInBounds(self->Position());
    if (self->cameraMoveEvent) self->cameraMoveEvent();
    if (self->DragEvent) self->DragEvent(end.x, end.y);
  });
  _glide->OnComplete([self] {
    if (self && self->cameraSlowMoveEndEvent) self->cameraSlowMoveEndEvent();
  });
}

void CityCamera::PinchBegin() {
  if (CameraManager::Instance().isLocked()) return;
  // From here _zoomPos holds the orthographic size at the start of the pinch, not the 0..1 value;
  // UpdateZoomPos turns it back.
  _zoomPos = Size();
  CameraStop();
  // Fires whether or not a glide was running.
  if (cameraSlowMoveEndEvent) cameraSlowMoveEndEvent();
}

void CityCamera::PinchAction(float scale) {
  if (!gameObject()->activeInHierarchy() || CameraManager::Instance().isLocked() || _isTouchOnUI || _lockScale) return;
  // Measured from the size at the start of the pinch: size 10, _speed 5 and scale 1.2 give 10 -
  // 0.2 * 5 = 9.
  float size = engine::Mathf::Clamp(_zoomPos + (1 - scale) * _speed, _minSize, _maxSize);
  CameraStop();
  SetSize(size);
  if (GameDebug::DEBUG) GameDebug::Log(fmt::format("CityCamera----->set orthographicSize{}", size));
  // Zooming out widens the view, which can push its edge past the map even though the position has
  // not changed.
  SetInBounds(Position());
}

// Nothing under the finger counts as free ground, a disposed target as UI, and any other target as
// UI unless its scene object carries buildingTag.
bool CityCamera::isTouchUINotBuilding() const {
  ui::GObject* target = ui::Stage::inst().touchTarget();
  if (!target) return false;
  if (target->isDisposed()) return true;
  engine::GameObject* object = target->sceneObject();
  return !(object && object->CompareTag(buildingTag));
}

void CityCamera::ClickCityObj() {
  if (!clickEvent) return;
  if (isTouchUINotBuilding()) {
    clickEvent(static_cast<int>(CitySceneClickType::ui));
    return;
  }
  // Past the UI test the target is either a building or absent, so "other" means a tap on nothing.
  ui::GObject* target = ui::Stage::inst().touchTarget();
  engine::GameObject* object = target ? target->sceneObject() : nullptr;
  bool building = object && object->CompareTag(buildingTag);
  clickEvent(static_cast<int>(building ? CitySceneClickType::building : CitySceneClickType::other));
}

void CityCamera::TouchBegin() {
  const ui::Stage& stage = ui::Stage::inst();
  if (CameraManager::Instance().isLocked() || stage.isTouchOnUI() || stage.touchCount() != 1) return;
  if (_touchCallback) _touchCallback();
}

void CityCamera::SwipeBegin() {
  if (CameraManager::Instance().isLocked() || _lockMove) return;
  // Decided once per swipe and kept; CanPan and PinchAction read it later, so a finger sliding off
  // a window does not start to pan.
  _isTouchOnUI = isTouchUINotBuilding();
  CameraStop();
}

void CityCamera::SetMoveBorder(float dx, float dy, float spdLimit) {
  const auto& app = engine::Application::instance();
  // The margin comes off both sides: 1920 wide with dx = 100 leaves a width of 1720, from 100 to
  // 1820.
  moveRect = {dx, dy, static_cast<float>(app.screenWidth()) - 2 * dx, static_cast<float>(app.screenHeight()) - 2 * dy};
  _followSpdLimit = spdLimit;
}

void CityCamera::StartFollow() {
  // A stored id may belong to a timer that has since ended, so the timer itself is asked; this
  // keeps one follow timer at a time.
  if (_followTimer != 0 && ui::Timers::inst().Exists(_followTimer)) return;
  engine::Ref<CityCamera> self(this);
  _followTimer = ui::Timers::inst().AddUpdate([self](const std::any&) {
    if (self) self->FollowTouchPoint();
  });
}

void CityCamera::StopFollow() {
  if (_followTimer != 0) ui::Timers::inst().Remove(_followTimer);
  _followTimer = 0;
}

// A pointer outside moveRect scrolls by the ground distance between it and the rectangle's
// nearest edge, at most _followSpdLimit on x and z per step; on the edge it is inside.
void CityCamera::FollowTouchPoint() {
  CameraManager& cameras = CameraManager::Instance();
  Vector3 m = CameraManager::PointerPosition();
  Vector3 g1 = cameras.GetPlanePoint({m.x, m.y, 1});
  Vector3 c{m.x, m.y, 1};
  bool outside = false;
  if (m.x < moveRect.xMin()) {
    c.x = moveRect.xMin();
    outside = true;
  } else if (m.x > moveRect.xMax()) {
    c.x = moveRect.xMax();
    outside = true;
  }
  if (m.y < moveRect.yMin()) {
    c.y = moveRect.yMin();
    outside = true;
  } else if (m.y > moveRect.yMax()) {
    c.y = moveRect.yMax();
    outside = true;
  }
  if (!outside) return;
  // Both points come from the same camera pose, so their difference is the ground distance by
  // which the pointer overshoots.
  Vector3 d = g1 - cameras.GetPlanePoint(c);
  d.x = engine::Mathf::Clamp(d.x, -_followSpdLimit, _followSpdLimit);
  d.z = engine::Mathf::Clamp(d.z, -_followSpdLimit, _followSpdLimit);
  Vector3 p = Position() + d;
  // Written before the clamp because SetInBounds stores nothing while no map size is set; this way
  // edge scrolling works without one.
  SetLocalPosition(p);
  SetInBounds(p);
  if (cameraFollowCallback) cameraFollowCallback();
}

// Despite its parameter's name, it sets a tag: objects visited under buildingTag then count as
// buildings in the tap and swipe tests.
void CityCamera::getchiild(engine::Transform* obj, const std::string& name) {
  if (!obj) return;
  obj->gameObject()->visit(
      [&](engine::GameObject& g) {
        g.setTag(name);
        return false;
      },
      true);
}

}  // namespace vastmoor
