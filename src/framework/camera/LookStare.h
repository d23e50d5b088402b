#pragma once
// Turns an object toward a target: about the vertical axis only (lockY), or in pitch only
// within an angle window (onlyY); Reset turns a lockY object back to a direction over the
// following frames. Added by the scripts. Main thread.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Task.h"
#include "engine/Transform.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

enum class LookStareType : int32_t { lockY = 1, onlyY = 2 };

class LookStare : public engine::Cloneable<LookStare, engine::Behaviour> {
 public:
  engine::Ref<engine::Transform> target;
  float maxAngle = 60;  // degrees: the highest pitch for onlyY
  float minAngle = 0;   // degrees: the lowest pitch for onlyY
  LookStareType lookType = LookStareType::lockY;
  float speed = 360;  // interpolation rate per second
  bool isReseting = false;

  engine::Transform* Target() const { return target.get(); }
  void setTarget(engine::Transform* t) {
    target = t;
    _targetLost = false;
  }
  float MaxAngle() const { return maxAngle; }
  void setMaxAngle(float v) { maxAngle = v; }
  float MinAngle() const { return minAngle; }
  void setMinAngle(float v) { minAngle = v; }
  float Speed() const { return speed; }
  void setSpeed(float v) { speed = v; }
  LookStareType LookType() const { return lookType; }
  void setLookType(LookStareType t) { lookType = t; }
  bool IsReseting() const { return isReseting; }
  void setIsReseting(bool v) { isReseting = v; }

  // Turns back to a world direction (lockY); with onlyY a turn-back that ends after one
  // frame without turning; other modes nothing.
  void Reset(engine::Vector3 direction);

  void Update() override;

  // Lets scene descriptions name "LookStare" with its fields.
  static void Register();

 private:
  void lockY(float dt);
  void onlyY(float dt);
  void stopReset();
  engine::Task turnBack(engine::Vector3 direction);
  engine::Task oneFrame();

  engine::TaskHandle _reset;
  bool _targetLost = false;
};

}  // namespace vastmoor
