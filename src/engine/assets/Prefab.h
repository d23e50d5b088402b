#pragma once
// An object template from a bundle. The engine keeps no objects outside its scenes, so
// a template is its checked description; each Instantiate builds a fresh, independent
// hierarchy from it.
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/assets/ObjectDescription.h"

namespace engine {

class AssetBundle;
class GameObject;
class Transform;

class Prefab : public Object {
 public:
  Prefab(std::string name, std::shared_ptr<const ObjectDescription> desc, Ref<AssetBundle> bundle);

  // The root, named like the template's root + "(Clone)", a root of the loaded scene or
  // a child of parent keeping its local placement; null with an error line naming the
  // file when it cannot be built (e.g. a referenced asset was unloaded).
  GameObject* Instantiate(Transform* parent = nullptr) const;

  const ObjectDescription& description() const { return *desc_; }

 private:
  std::shared_ptr<const ObjectDescription> desc_;
  Ref<AssetBundle> bundle_;
};

}  // namespace engine
