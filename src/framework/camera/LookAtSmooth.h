#pragma once
// Turns an object about the vertical axis toward a point at a fixed angular speed. Added by
// the scripts. Main thread.
#include "engine/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

class LookAtSmooth : public engine::Cloneable<LookAtSmooth, engine::Behaviour> {
 public:
  engine::Quaternion raw_rotation;     // when the turn started
  engine::Quaternion lookat_rotation;  // to reach
  float per_second_rotate = 360;       // degrees per second
  float lerp_speed = 0;                // interpolation parameter per second
  float lerp_tm = 0;                   // 0 .. 1
  bool isComplete = true;

  void LookAt(engine::Vector3 point);
  void LookAt(float x, float y, float z) { LookAt(engine::Vector3{x, y, z}); }
  // Ends the turn where it is.
  void StopLookAt() { isComplete = true; }
  // Degrees per second, above 0; anything else is refused with a warning.
  void SetRotateSpeed(float degreesPerSecond);

  void Update() override;

  // Lets scene descriptions name "LookAtSmooth" with its fields.
  static void Register();
};

}  // namespace vastmoor
