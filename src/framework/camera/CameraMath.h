#pragma once
// Small pieces the world, fight and battle cameras share: where a view-corner ray meets the
// ground, a culling-mask bit, and a planar move along the camera's heading.
#include <optional>
#include <vector>

#include "engine/Camera.h"
#include "engine/Transform.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace vastmoor::camera_math {

// The point where the ray meets the plane at a distance >= 0; none when it runs parallel or
// the plane lies behind.
std::optional<engine::Vector3> GroundPoint(const engine::Plane& plane, const engine::Ray& ray);

// The viewport corners (0, 0), (1, 0), (0, 1), (1, 1) in that order: bottom left, bottom
// right, top left, top right.
extern const engine::Vector3 kViewCorners[4];

// Sets or clears bit (layer mod 32) of the camera's culling mask; -1 stands for bit 31.
void SetLayerBit(engine::Camera* camera, int layer, bool visible);

// d turned about the vertical axis by the transform's yaw, so that z runs along its
// horizontal heading and x to its right.
engine::Vector3 AlongYaw(const engine::Transform& t, engine::Vector3 d);

}  // namespace vastmoor::camera_math
