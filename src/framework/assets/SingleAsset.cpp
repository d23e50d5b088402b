/*
 * Unloads an asset and clears obj, unless its exact dynamic type is Prefab, in which case obj
 * stays set. A second call after an unload does nothing.
 */
#include "framework/assets/SingleAsset.h"

#include <typeinfo>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"

namespace vastmoor {

void SingleAsset::ReleaseAsset() {
  engine::Object* o = obj.get();
  if (o && typeid(*o) == typeid(engine::Prefab)) return;
  if (o) engine::AssetBundle::UnloadAsset(o);
  obj = nullptr;
}

}  // namespace vastmoor
