#pragma once
// The world map's perspective camera controller. It does not move the camera on its own: it
// sorts touches into map and UI ones, turns a pinch into a field-of-view value, and hands
// everything to the scripts through the camera manager's relays; the scripts pan with MoveTo
// and TranslateXYZ, apply the zoom, and read the visible ground with GetCorners. Subscribed to
// TouchManager while enabled; every frame it calls the scripts' move hook.
#include <functional>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

class WorldCamera : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  engine::Ref<engine::Transform> _transform;
  engine::Plane _plane{engine::Vector3::up(), engine::Vector3::zero()};
  bool _isTouchOnUI = false;
  bool _isPinchAction = false;
  bool _isMoveBegin = false;
  Callback _touchBeginCallback, _touchDownCallback, _touchMoveCallback, _moveBeginCallback;
  std::function<void(float, float)> _moveEndCallback;
  std::function<void(float)> _scaleWorldCallBack;
  float _minFov = 2, _maxFov = 2.8f;
  float _zoomPos = 0;  // field of view at the last pinch begin
  float _speed = 5;
  float xSen = 0.01f;
  float ySen = 2;
  std::string buildingTag = "CityBuilding";

  void SetCamera(engine::Camera* camera) { _camera = camera; }
  engine::Camera* GetCamera() const { return _camera.get(); }
  // The six relays, in the order begin, down, move, move begin, move end, scale.
  void SetTouchCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                        std::function<void(float, float)> moveEnd, std::function<void(float)> scaleWorld);
  void ShowLayer(int layer);
  void HideLayer(int layer);
  // A move of (x, ySen z) over the ground along the camera's heading, times xSen; the local
  // vector it moved along (before xSen) comes back in ox, oy, oz. y is ignored.
  void MoveTo(float x, float y, float z, float& ox, float& oy, float& oz);
  void TranslateXYZ(float x, float y, float z);
  // The ground under the view's corners (bottom left, bottom right, top left, top right);
  // false at the first corner that misses, which stays (0, 0, 0) with the later ones.
  bool GetCorners(std::vector<engine::Vector3>& corners) const;
  // The integer box (truncated toward zero) around the four corners, a missed one as (0, 0).
  void GetCornersVal(int& minX, int& minZ, int& maxX, int& maxZ) const;
  bool isTouchUINotWorldObj() const;

  // Touch handlers.
  void TouchBegin();
  void TouchEnd();
  void MoveBegin();
  void MoveEnd(float x, float y);
  void PinchBegin();
  void PinchAction(float scale);

 private:
  engine::Ref<engine::Camera> _camera;
  bool _switchedOn = false;
};

}  // namespace vastmoor
