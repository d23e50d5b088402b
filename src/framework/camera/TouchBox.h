#pragma once
// A box that the pointer finds scene objects by: an axis-aligned box in the object's own
// space (center and size, scaled with the object), tested against the hit-test camera's ray.
// Scene descriptions name it "TouchBox" with the fields "center" and "size" ([x, y, z]).
#include <optional>

#include "engine/Component.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "ui/Types.h"

namespace engine {
class GameObject;
class Object;
}  // namespace engine

namespace vastmoor {

class TouchBox : public engine::Cloneable<TouchBox> {
 public:
  engine::Vector3 center;
  engine::Vector3 size = engine::Vector3::one();

  // The distance along the ray to where it enters the box, if it does ahead of its origin.
  std::optional<float> Raycast(const engine::Ray& ray) const;

  struct Hit {
    engine::GameObject* object = nullptr;
    engine::Vector3 point;
    float distance = 0;
  };
  // The nearest active box or physics collider the ray enters within maxDistance on an
  // object whose layer is in layerMask (-1: every layer).
  static std::optional<Hit> Nearest(const engine::Ray& ray, float maxDistance, int layerMask = -1);

  // The object of the nearest active box or collider under a stage point seen through camera
  // (an engine::Camera), or null: the UI stage's scene hit test.
  static engine::GameObject* PickThroughCamera(engine::Object* camera, ui::Vec2 stagePoint);
  // Lets scene descriptions name the component.
  static void Register();
};

}  // namespace vastmoor
