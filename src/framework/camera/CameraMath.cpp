/*
 * Gives the scene cameras ray-to-ground hits, culling-mask edits and heading-relative moves as
 * free functions that keep no state.
 */
#include "framework/camera/CameraMath.h"

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

namespace vastmoor::camera_math {

using engine::Vector3;

const Vector3 kViewCorners[4] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

std::optional<Vector3> GroundPoint(const engine::Plane& plane, const engine::Ray& ray) {
  float along = Vector3::Dot(ray.direction, plane.normal);
  if (engine::Mathf::Approximately(along, 0.0f)) return std::nullopt;
  // Solves dot(origin + direction * distance, normal) + plane.distance = 0. From height 10
  // straight down onto y = 0: (-10 - 0) / -1 = 10.
  float distance = (-Vector3::Dot(ray.origin, plane.normal) - plane.distance) / along;
  // Written as a negation so that a NaN distance is refused too.
  if (!(distance >= 0)) return std::nullopt;
  return ray.origin + ray.direction * distance;
}

void SetLayerBit(engine::Camera* camera, int layer, bool visible) {
  if (!camera) return;
  unsigned bit = 1u << (static_cast<unsigned>(layer) & 31u);
  unsigned mask = static_cast<unsigned>(camera->cullingMask);
  camera->cullingMask = static_cast<int>(visible ? mask | bit : mask & ~bit);
}

Vector3 AlongYaw(const engine::Transform& t, Vector3 d) {
  return engine::Quaternion::Euler(0, t.eulerAngles().y, 0) * d;
}

}  // namespace vastmoor::camera_math
