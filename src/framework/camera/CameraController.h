#pragma once
// The camera rig of canvas scenes, on the main camera: drags pan it over the ground by eased
// offsets within four limits around the look position, pinches dolly it along its view
// within a far and a near limit, and once the fingers lift the dolly springs back inside
// its range. Each frame a fixed fraction (`weight`) of what is left is applied. Driven by
// UIEventController; not visible to the scripts. Main thread.
#include <cstdint>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

class ProjManager;

// Any value but none blocks dragging.
enum class CameraState : int32_t { none = 0 };

class CameraController : public engine::Cloneable<CameraController, engine::Behaviour> {
 public:
  // The live instance.
  static inline engine::Ref<CameraController> inst;

  CameraState state = CameraState::none;
  engine::Vector3 dragOff;  // pan still to be applied
  engine::Ref<engine::Transform> plane;
  engine::Ref<ProjManager> manager;
  engine::Vector3 originLookPos;
  engine::Vector3 nowOff;  // camera offset from the look position at start
  float weight = 0.1f;
  float leftRange = 0, rightRange = 0, forwardRange = 0, backRange = 0;
  float leftrightRange = 0, forwardbackRange = 0;  // accepted pan along x and z
  float farRange = 0, nearRange = 0;
  float farnearRange = 0;  // accumulated dolly
  float pinchOff = 0;      // dolly still to be applied
  float originSize = 0;

  // A pan request in ground units (x, z); dropped per axis past a limit and the pad margin.
  void dragMove(engine::Vector2 delta, float speed);
  // A dolly request; negative moves the camera forward.
  void pinchMove(float x);
  bool checkCanMove() const { return state == CameraState::none; }
  void setState(CameraState s) { state = s; }
  void cancelState(engine::Camera* camera);
  // Moves the look position (x and z) and the drag plane there; the camera stays.
  void setLookPos(engine::Vector3 p);
  void addLookPos(engine::Vector3 v) { originLookPos += v; }

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;
};

}  // namespace vastmoor
