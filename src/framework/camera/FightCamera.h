#pragma once
// The fight scene's perspective camera controller: one-finger drags pan over the ground, a
// two-finger pinch changes the field of view, and while checkLimit is on the visible ground is
// kept inside the scripts' quadrilateral: a step that shows ground beyond one side is pushed
// back by the overshoot, one that shows more than the area across an axis is undone.
// Subscribed to TouchManager while enabled; there is no glide.
#include <functional>
#include <optional>
#include <vector>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

class FightCamera : public engine::Behaviour {
 public:
  using Points = std::vector<engine::Vector3>;

  void OnEnable() override;
  void OnDisable() override;

  engine::Ref<engine::Transform> _transform;
  bool _stopMove = false;
  bool checkLimit = false;
  std::optional<Points> pointCfg;  // corners of the allowed ground area
  float _minFov = 7, _maxFov = 10.5f;
  // The normalised zoom after SetCamera and resizeZoom; the field of view at a pinch begin,
  // which the pinch steps start from.
  float _zoomPos = 0;
  float _speed = 5;
  float _speedPC = 1;  // for the scripts; not used here
  float moveRate = 0.02f;
  std::function<void()> _touchCallback;
  engine::Plane _plane{engine::Vector3::up(), engine::Vector3::zero()};

  void SetCamera(engine::Camera* camera);
  engine::Camera* GetCamera() const { return _camera.get(); }
  void SetTouchCallback(std::function<void()> callback) { _touchCallback = std::move(callback); }
  void ShowLayer(int layer);
  void HideLayer(int layer);
  // Drags are ignored until the next touch end (not under the global lock).
  void StopMove();
  void resizeZoom();
  void SetPointCfg(Points points) { pointCfg = std::move(points); }
  // The ground under the view's corners (bottom left, bottom right, top left, top right), or
  // none when one misses.
  std::optional<Points> GetCameraToMapPoint() const;
  // True, moving nothing, when the view is larger than the area along an axis; otherwise
  // moves the camera back inside by the largest overshoot on each axis and answers false.
  // posCfg needs three points at least: with fewer the answer is false and nothing moves.
  bool CheckIsOut(const Points& posCfg, const Points& cameraPos);

  float cameraFieldOfView() const { return _camera ? _camera->fieldOfView : 0.0f; }
  void setCameraFieldOfView(float fov) {
    if (_camera) _camera->fieldOfView = fov;
  }

  // Touch handlers.
  void TouchBegin();
  void TouchEnd();
  void SwipeMove(float x, float y);
  void PinchBegin();
  void PinchAction(float scale);

 private:
  float NormalisedZoom(float fov) const;
  // Whether the area check asks for the step to be undone.
  bool AreaRefuses();

  engine::Ref<engine::Camera> _camera;
  bool _switchedOn = false;
};

}  // namespace vastmoor
