#pragma once
// One asset handed out from a bundle.
#include "engine/Object.h"
#include "engine/Ref.h"

namespace vastmoor {

class SingleAsset {
 public:
  explicit SingleAsset(engine::Object* asset) : obj(asset) {}

  // Unloads the asset from memory and clears obj; object templates are kept as they are,
  // since instances may still be built from them.
  void ReleaseAsset();

  engine::Ref<engine::Object> obj;
};

}  // namespace vastmoor
