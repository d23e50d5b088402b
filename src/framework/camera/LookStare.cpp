/*
 * Turns an object toward its target each frame, by heading (lockY) or by pitch within limits
 * (onlyY). Reset starts a task, held in _reset, that turns a lockY object back to a direction;
 * while a target is set, the next lockY update cancels that task.
 */
#include "framework/camera/LookStare.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/math/Mathf.h"

namespace vastmoor {

namespace {

using engine::Quaternion;
using engine::Vector3;

Vector3 flat(Vector3 v) { return {v.x, 0, v.z}; }
constexpr float kTiny = 1e-6f;

}  // namespace

void LookStare::Update() {
  // A null target with a raw pointer still behind it marks a destroyed object, as opposed to one
  // never set.
  if (!target && target.unsafeRaw()) {
    // The target was destroyed: say so once and hold the current rotation.
    if (!_targetLost)
      engine::Log::warning("LookStare: the target of \"" + gameObject()->name() + "\" is gone; it stops turning");
    _targetLost = true;
    target = nullptr;
  }
  float dt = engine::Time::current().deltaTime();
  if (lookType == LookStareType::lockY)
    lockY(dt);
  else if (lookType == LookStareType::onlyY)
    onlyY(dt);
}

void LookStare::lockY(float dt) {
  if (!target) return;
  stopReset();  // following a target wins over a turn-back; isReseting stays as it is
  engine::Transform* t = transform();
  Vector3 from = flat(t->forward()), to = flat(target->position() - t->position());
  if (from.sqrMagnitude() < kTiny || to.sqrMagnitude() < kTiny) return;
  from = from.normalized();
  to = to.normalized();
  if (Vector3::Angle(from, to) < 1.0f) return;
  // Starting from the flattened heading also removes any pitch and roll. The factor is a share of
  // the remaining angle, not degrees: speed 6 at 0.02 s covers 0.12 of it, so the turn slows
  // toward the end.
  t->setRotation(Quaternion::Slerp(Quaternion::LookRotation(from), Quaternion::LookRotation(to), speed * dt));
}

void LookStare::onlyY(float dt) {
  if (!target) return;
  engine::Transform* t = transform();
  Vector3 pos = t->position(), aim = target->position();
  float d = flat(aim - pos).magnitude();
  if (d < kTiny) return;  // straight above or below: no heading to keep
  // Height at which a pitch limit meets the target's horizontal distance: with d = 10, 45 degrees
  // lies 10 above the object and -45 degrees 10 below.
  auto edge = [&](float angle) {
    return pos.y + d * std::tan(std::abs(angle) * engine::Mathf::Deg2Rad) * (angle > 0 ? 1.0f : -1.0f);
  };
  float top = edge(maxAngle), bottom = edge(minAngle);
  float height = std::min(std::max(aim.y, bottom), top);
  Vector3 heading = flat(t->forward());
  if (heading.sqrMagnitude() < kTiny) heading = flat(aim - pos);  // looking straight up or down
  // The aim point lies along the object's own heading at the target's distance, so the pitch
  // matches the target's while the heading stays.
  Vector3 point = pos + heading.normalized() * d;
  point.y = height;
  t->setRotation(Quaternion::Slerp(t->rotation(), Quaternion::LookRotation(point - pos), speed * dt));
}

void LookStare::stopReset() {
  if (_reset) StopTask(_reset);
  _reset = {};
}

// The running task is stopped before a new one starts, so two turns never compete. A zero
// direction still cancels the old turn.
void LookStare::Reset(Vector3 direction) {
  if (lookType == LookStareType::onlyY) {
    stopReset();
    _reset = StartTask(oneFrame());
  } else if (lookType == LookStareType::lockY) {
    stopReset();
    if (direction.sqrMagnitude() < kTiny) {
      engine::Log::warning("LookStare.Reset: a zero direction gives nothing to turn to");
      return;
    }
    _reset = StartTask(turnBack(direction));
  }
}

engine::Task LookStare::oneFrame() { co_await engine::NextFrame{}; }

// Waits a frame before each step, and ends within 1 degree of the direction without snapping to
// it.
engine::Task LookStare::turnBack(Vector3 direction) {
  isReseting = true;
  for (;;) {
    co_await engine::NextFrame{};
    engine::Transform* t = transform();
    if (Vector3::Angle(direction, t->forward()) <= 1.0f) {
      isReseting = false;
      co_return;
    }
    if (!isReseting) co_return;  // cleared from outside
    float dt = engine::Time::current().deltaTime();
    t->setRotation(Quaternion::Slerp(t->rotation(), Quaternion::LookRotation(direction), speed * dt));
  }
}

void LookStare::Register() {
  engine::ComponentRegistry::Register(
      "LookStare", [] { return std::make_unique<LookStare>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& s = static_cast<LookStare&>(c);
        // An absent field keeps the current target; a present but empty one clears it.
        if (f.has("target")) {
          engine::GameObject* g = f.object("target");
          s.target = g ? g->transform() : nullptr;
        }
        s.maxAngle = f.getFloat("maxAngle", s.maxAngle);
        s.minAngle = f.getFloat("minAngle", s.minAngle);
        s.speed = f.getFloat("speed", s.speed);
        int type = f.getInt("lookType", static_cast<int>(s.lookType));
        if (type != 1 && type != 2) f.fail("lookType", "must be 1 (lockY) or 2 (onlyY)");
        s.lookType = static_cast<LookStareType>(type);
      });
}

}  // namespace vastmoor
