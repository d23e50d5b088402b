/*
 * Finds the nearest scene object along a ray, weighing touch boxes and physics colliders together.
 * PickThroughCamera turns a stage point into a camera ray and hands it to Nearest, which takes the
 * collider hit as first candidate and lets a nearer box replace it. Raycast supplies each box's
 * distance as a multiple of the ray direction, so the direction needs unit length for the
 * comparison to hold.
 */
#include "framework/camera/TouchBox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Physics.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Vector3;

std::optional<float> TouchBox::Raycast(const engine::Ray& ray) const {
  const engine::Transform* t = transform();
  if (!t) return std::nullopt;
  // In the box's space the box is axis-aligned; distances scale back through the direction.
  Vector3 o = t->InverseTransformPoint(ray.origin);
  // The direction is the difference of two transformed points and is not normalized, so a
  // parameter along it equals the one along the world ray even when the object is scaled.
  Vector3 d = t->InverseTransformPoint(ray.origin + ray.direction) - o;
  Vector3 lo = center - size * 0.5f, hi = center + size * 0.5f;
  // Starting at 0 drops boxes behind the origin and makes a ray that starts inside a box answer 0.
  float tMin = 0, tMax = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    float oa = o[axis], da = d[axis], a = lo[axis], b = hi[axis];
    // A ray parallel to this pair of faces would divide by about zero; it misses unless its origin
    // lies between them.
    if (std::fabs(da) < 1e-12f) {
      if (oa < a || oa > b) return std::nullopt;
      continue;
    }
    float t1 = (a - oa) / da, t2 = (b - oa) / da;
    if (t1 > t2) std::swap(t1, t2);
    // The ray is inside the box only where all three intervals overlap. For a unit box at the
    // origin and a ray from (0, 5, 0) straight down, y gives 4.5 to 5.5, so the answer is 4.5.
    tMin = std::max(tMin, t1);
    tMax = std::min(tMax, t2);
    if (tMin > tMax) return std::nullopt;
  }
  return tMin;
}

engine::GameObject* TouchBox::PickThroughCamera(engine::Object* camera, ui::Vec2 stagePoint) {
  auto* cam = dynamic_cast<engine::Camera*>(camera);
  if (!cam) return nullptr;
  // Stage y grows downward and screen y upward: on a stage 1080 high, y 50 becomes 1030.
  float screenY = ui::Stage::inst().height() - stagePoint.y;
  auto hit = Nearest(cam->ScreenPointToRay({stagePoint.x, screenY, 0}), std::numeric_limits<float>::infinity());
  return hit ? hit->object : nullptr;
}

std::optional<TouchBox::Hit> TouchBox::Nearest(const engine::Ray& ray, float maxDistance, int layerMask) {
  std::optional<Hit> best;
  // Colliders answer first; a touch box nearer along the ray wins over them.
  if (auto hit = engine::physics::RaycastFirst(ray, maxDistance, layerMask); hit && hit->gameObject())
    best = Hit{hit->gameObject(), hit->point, hit->distance};
  for (TouchBox* box : engine::FindObjectsOfType<TouchBox>()) {
    engine::GameObject* object = box->gameObject();
    if (!object->activeInHierarchy()) continue;
    if ((static_cast<unsigned>(layerMask) & (1u << (static_cast<unsigned>(object->layer()) & 31u))) == 0) continue;
    auto d = box->Raycast(ray);
    // At equal distance the earlier candidate stays, so a collider wins a tie with a box.
    if (!d || *d > maxDistance || (best && *d >= best->distance)) continue;
    best = Hit{object, ray.GetPoint(*d), *d};
  }
  return best;
}

void TouchBox::Register() {
  engine::ComponentRegistry::Register(
      "TouchBox", [] { return std::make_unique<TouchBox>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        // The cast relies on the factory above making a TouchBox. A field the description leaves
        // out keeps its present value.
        auto& box = static_cast<TouchBox&>(c);
        box.center = f.getVector3("center", box.center);
        box.size = f.getVector3("size", box.size);
      });
}

}  // namespace vastmoor
