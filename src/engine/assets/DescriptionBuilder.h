#pragma once
// Builds live objects from a checked description: the hierarchy first, then each
// component with its fields, so references reach objects described later too.
#include <vector>

#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectDescription.h"

namespace engine {

class GameObject;
class Scene;
class Transform;

class DescriptionBuilder {
 public:
  // Roots go into `scene` when given, else under `parent` (or the loaded scene). Throws
  // BundleError naming the file when a component fails; nothing built is left behind.
  static std::vector<GameObject*> build(const ObjectDescription& desc, Scene* scene, Transform* parent,
                                        const ComponentFields::AssetResolver& assets);
};

}  // namespace engine
