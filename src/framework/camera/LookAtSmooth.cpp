/*
 * Turns an object about the vertical axis at a constant rate. LookAt fixes the start and end
 * rotations and converts degrees per second into interpolation per second; Update then advances
 * lerp_tm until the turn completes.
 */
#include "framework/camera/LookAtSmooth.h"

#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace vastmoor {

using engine::Quaternion;

void LookAtSmooth::LookAt(engine::Vector3 point) {
  engine::Transform* t = transform();
  engine::Vector3 dir = point - t->position();
  if (dir.sqrMagnitude() < 1e-12f) return;  // at the point itself: nowhere to turn
  raw_rotation = t->rotation();
  // Only the turn about the vertical axis counts.
  Quaternion look = Quaternion::LookRotation(dir);
  // Dropping x and z keeps only the vertical-axis part; the quaternion is no longer of unit
  // length, hence the Normalize below.
  look.x = 0;
  look.z = 0;
  if (look.y * look.y + look.w * look.w < 1e-12f) look = Quaternion::identity();  // straight up or down
  lookat_rotation = Quaternion::Normalize(look);
  lerp_tm = 0;
  isComplete = false;
  float angle = Quaternion::Angle(raw_rotation, lookat_rotation);
  if (angle < 1e-4f) {
    lerp_speed = 0;
    lerp_tm = 1;  // already there: completes at the next frame
  } else {
    // At 360 degrees per second a 90 degree turn gets 4 per second and takes 0.25 s. A later
    // SetRotateSpeed therefore affects only the next LookAt.
    lerp_speed = per_second_rotate / angle;
  }
}

void LookAtSmooth::SetRotateSpeed(float degreesPerSecond) {
  // NaN would pass the comparison with 0, so isfinite has to catch it.
  if (!std::isfinite(degreesPerSecond) || degreesPerSecond <= 0) {
    engine::Log::warning("LookAtSmooth.SetRotateSpeed: " + std::to_string(degreesPerSecond) +
                         " is not a speed above 0; keeping " + std::to_string(per_second_rotate));
    return;
  }
  per_second_rotate = degreesPerSecond;
}

void LookAtSmooth::Update() {
  if (isComplete) return;
  engine::Transform* t = transform();
  if (lerp_tm < 1) {
    lerp_tm += engine::Time::current().deltaTime() * lerp_speed;
    t->setRotation(Quaternion::Slerp(raw_rotation, lookat_rotation, std::min(lerp_tm, 1.0f)));
  } else {
    // Runs one frame after lerp_tm reaches 1 and sets the exact end rotation.
    t->setRotation(lookat_rotation);
    isComplete = true;
  }
}

void LookAtSmooth::Register() {
  engine::ComponentRegistry::Register(
      "LookAtSmooth", [] { return std::make_unique<LookAtSmooth>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& s = static_cast<LookAtSmooth&>(c);
        float speed = f.getFloat("per_second_rotate", s.per_second_rotate);
        if (!(speed > 0)) f.fail("per_second_rotate", "must be above 0");
        s.per_second_rotate = speed;
      });
}

}  // namespace vastmoor
