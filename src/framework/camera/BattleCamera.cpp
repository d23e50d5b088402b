/*
 * Turns a press and release of the pointer into either a scene pick or a drag-end report, and
 * shifts the camera to keep its view within a rectangle on the ground. Update records where the
 * press began and whether it was on UI, and Release decides from that record what the gesture was.
 * Picks go through one process-wide ray caster, with TouchBox as the fallback. SetBound is
 * separate from the pointer handling: Update does not call it, so the owner calls it after moving
 * the camera.
 */
#include "framework/camera/BattleCamera.h"

#include <cmath>
#include <utility>

#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"
#include "framework/camera/CameraManager.h"
#include "framework/camera/CameraMath.h"
#include "framework/camera/TouchBox.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Vector3;

namespace {

// Shared by all BattleCamera instances and created on first use. While it is empty, Raycast falls
// back to TouchBox.
BattleCamera::Raycaster& Installed() {
  static BattleCamera::Raycaster raycaster;
  return raycaster;
}

// The first touch when there is one, else the left mouse button.
struct PrimaryPointer {
  bool down = false, up = false;
  Vector3 position;
};

PrimaryPointer ReadPointer() {
  const engine::Input& input = engine::Input::current();
  PrimaryPointer p;
  p.position = CameraManager::PointerPosition();
  // While a touch exists the mouse buttons are not read, so a moving or resting finger gives
  // neither down nor up.
  if (auto touch = input.GetTouch(0)) {
    p.down = touch->phase == engine::TouchPhase::Began;
    p.up = touch->phase == engine::TouchPhase::Ended || touch->phase == engine::TouchPhase::Canceled;
  } else {
    p.down = input.GetMouseButtonDown(0);
    p.up = input.GetMouseButtonUp(0);
  }
  return p;
}

}  // namespace

void BattleCamera::SetRaycaster(Raycaster raycaster) { Installed() = std::move(raycaster); }

std::optional<BattleCamera::Hit> BattleCamera::Raycast(const engine::Ray& ray, float maxDistance, int layerMask) {
  if (auto& raycaster = Installed()) return raycaster(ray, maxDistance, layerMask);
  auto hit = TouchBox::Nearest(ray, maxDistance, layerMask);
  if (!hit) return std::nullopt;
  return Hit{hit->object, hit->point};
}

void BattleCamera::ShowLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, true); }
void BattleCamera::HideLayer(int layer) { camera_math::SetLayerBit(_camera.get(), layer, false); }

void BattleCamera::Update() {
  if (CameraManager::Instance().isLocked()) return;
  PrimaryPointer pointer = ReadPointer();
  if (pointer.down) {
    _isMouseDown = true;
    _startPos = _dragPos = pointer.position;
    // Sampled at the press only, so a gesture that starts on UI and ends over the scene still
    // counts as a UI gesture.
    _isTouchOnUI = ui::Stage::inst().isTouchOnUI();
  } else if (pointer.up) {
    Release(pointer.position);
  }
}

// A release whose press this camera did not see (it was switched on in between, or the
// lock hid the press) is neither a tap nor a drag.
void BattleCamera::Release(Vector3 at) {
  bool pressed = _isMouseDown;
  // Cleared before the early returns, so every release ends the press and a later stray release
  // finds nothing to finish.
  _isMouseDown = false;
  _endPos = at;
  if (!pressed || _isTouchOnUI) return;
  // The limit itself is a drag: from (100, 100) to (103, 104) is exactly 5 pixels and calls
  // DragEnd.
  if (Vector3::Distance(_endPos, _startPos) >= kTapDistance) {
    if (DragEnd) DragEnd();
    return;
  }
  if (!_camera) return;
  int mask = -1;
  if (!clickLayer.empty()) {
    int layer = engine::Settings::current().NameToLayer(clickLayer);
    // The layer number wraps modulo 32, so -1 selects bit 31. The unsigned shift keeps bit 31 well
    // defined.
    mask = static_cast<int>(1u << (static_cast<unsigned>(layer) & 31u));
  }
  auto hit = Raycast(_camera->ScreenPointToRay(_endPos), rayDistance, mask);
  if (!hit) return;
  // TouchSceneObj may destroy this camera, so the reference is tested before another member is
  // read.
  engine::Ref<BattleCamera> self(this);
  if (TouchSceneObj) TouchSceneObj(hit->object);
  if (self && TouchScenePoint) TouchScenePoint(hit->point.x, hit->point.y, hit->point.z);
}

// Half the view height at that distance is tan(half the field of view) times the distance: 90
// degrees at distance 10 gives 10, and an aspect of 2 makes the half width 20. It reads _camera
// unchecked, so the caller tests it first.
void BattleCamera::GetCorners(float distance) {
  const engine::Transform* t = transform();
  float hh = std::tan(_camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad) * distance;
  float hw = hh * _camera->aspect();
  Vector3 centre = t->position() + t->forward() * distance;
  Vector3 right = t->right() * hw, up = t->up() * hh;
  _corners = {centre - right + up, centre + right + up, centre - right - up, centre + right - up};
}

// Each correction is worked out from the footprint before any of them, so a view wider than
// the bound gets both x corrections one after the other.
void BattleCamera::SetBound() {
  if (!_camera) return;
  engine::Transform* t = transform();
  Vector3 p = t->position();
  if (_camera->orthographic) {
    float hh = _camera->orthographicSize, hw = hh * _camera->aspect();
    _corners = {Vector3{p.x - hw, p.y, p.z + hh}, Vector3{p.x + hw, p.y, p.z + hh}, Vector3{p.x - hw, p.y, p.z - hh},
                Vector3{p.x + hw, p.y, p.z - hh}};
  } else {
    // The height serves as the distance to the ground, which holds for a camera looking straight
    // down at y = 0.
    GetCorners(p.y);
  }
  float minX = cameraBound.x, maxX = cameraBound.y, maxZ = cameraBound.z, minZ = cameraBound.w;
  // Corner 0 supplies the smallest x and largest z, corner 3 the opposite pair. With x bounds -10
  // to 10 and a footprint from -13 to 5, the camera moves by 3 and the view spans -10 to 8.
  if (minX > _corners[0].x) p.x += minX - _corners[0].x;
  if (maxZ < _corners[0].z) p.z -= _corners[0].z - maxZ;
  if (maxX < _corners[3].x) p.x -= _corners[3].x - maxX;
  if (minZ > _corners[3].z) p.z += minZ - _corners[3].z;
  t->setPosition(p);
}

}  // namespace vastmoor
