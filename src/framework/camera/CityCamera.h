#pragma once
// The city's orthographic camera controller: one-finger drags pan, a flick glides on with
// constant deceleration, a two-finger pinch zooms through the orthographic size, the view
// stays inside the map rectangle, touches are classified as building / UI / other, and while
// following the pointer near the screen border scrolls the view. The map lies in the XY plane
// (_moveDir 0) or the XZ plane (any other value). Subscribed to TouchManager while enabled.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/tween/Tween.h"

namespace vastmoor {

enum class CitySceneClickType : int { building = 1, ui = 2, other = 3, max = 4 };

class CityCamera : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;

  CityCamera() = default;
  ~CityCamera() override;

  void OnEnable() override;
  void OnDisable() override;

  engine::Ref<engine::Transform> _transform;
  std::string buildingTag = "CityBuilding";
  bool _isTouchOnUI = false;
  float _maxW = 5276, _maxH = 3913;
  float zeroX = 0, zeroY = 0;
  // Corners (x, y), (x + w, y), (x + w, y + h), (x, y + h) once SetMapSize ran.
  std::optional<std::array<engine::Vector2, 4>> bounds;
  float _maxSize = 1000, _minSize = 400, _initSize = 900;
  // The normalised zoom outside a pinch; the size at the pinch's begin during one.
  float _zoomPos = 0;
  float moveSpeed = 0.003f;
  float touchMoveSpeed = 0.003f;
  float moveSlow = 5000;
  std::function<void(int)> clickEvent;
  std::function<void(float, float)> DragEvent;
  Callback cameraMoveEvent;
  Callback cameraSizeEvent;  // for the scripts; never called here
  Callback cameraSlowMoveEndEvent;
  Callback cameraFollowCallback;
  float _speed = 500;
  int _moveDir = 0;
  Callback _touchCallback;
  engine::Rect moveRect;  // pixels, origin bottom left
  bool _lockScale = false, _lockMove = false;
  float _followSpdLimit = 2;

  void SetCamera(engine::Camera* camera) { _camera = camera; }
  engine::Camera* GetCamera() const { return _camera.get(); }

  void SetMapSize(float x, float y, float width, float hight);
  void SetCameraCenter();
  void SetCameraPos(float x, float y, float z, float size);
  void UpdateZoomPos();
  void SetInBounds();
  void SetInBounds(engine::Vector3 position);
  void CameraStop();
  void SetMoveType(int moveDir) { _moveDir = moveDir; }
  void SetTouchCallback(Callback callback) { _touchCallback = std::move(callback); }
  void LockScale(bool locked) { _lockScale = locked; }
  void LockMove(bool locked) { _lockMove = locked; }
  void SetPinchSpd(float speed) { _speed = speed; }
  float MoveSpeed() const { return moveSpeed; }
  void setMoveSpeed(float v) { moveSpeed = v; }
  float MoveSlowSpeed() const { return moveSlow; }
  void setMoveSlowSpeed(float v) { moveSlow = v; }
  float TouchMoveSpeed() const { return touchMoveSpeed; }
  void setTouchMoveSpeed(float v) { touchMoveSpeed = v; }
  bool isTouchUINotBuilding() const;
  void ClickCityObj();
  void SetMoveBorder(float dx, float dy, float spdLimit);
  void StartFollow();
  void StopFollow();
  void SetFollowCallback(Callback callback) { cameraFollowCallback = std::move(callback); }
  void FollowTouchPoint();
  void getchiild(engine::Transform* obj, const std::string& name);

  // Touch handlers.
  void TouchBegin();
  void SwipeBegin();
  void SwipeMove(float x, float y);
  void SwipEnd(float x, float y);
  void PinchBegin();
  void PinchAction(float scale);

  bool gliding() const { return _glide && _glide->active(); }
  bool following() const { return _followTimer != 0; }

 private:
  float Size() const;
  void SetSize(float size);
  float NormalisedZoom(float size) const;
  // Whether the drag, glide and pinch steps may move the camera.
  bool CanPan() const;
  engine::Vector3 Position() const;
  void SetLocalPosition(engine::Vector3 p);
  engine::Vector2 PlaneOf(engine::Vector3 p) const;

  engine::Ref<engine::Camera> _camera;
  engine::tween::TweenPtr _glide;
  int _followTimer = 0;
  bool _switchedOn = false;
  bool _subscribed = false;
};

}  // namespace vastmoor
