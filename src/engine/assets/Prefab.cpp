/*
 * Builds a new object hierarchy from a stored description on each call, resolving assets through
 * the prefab's bundle.
 */
#include "engine/assets/Prefab.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/DescriptionBuilder.h"

namespace engine {

Prefab::Prefab(std::string name, std::shared_ptr<const ObjectDescription> desc, Ref<AssetBundle> bundle)
    : Object(std::move(name)), desc_(std::move(desc)), bundle_(bundle) {}

// A prefab that is no longer alive gives null without a log line. A BundleError from the build is
// caught and logged, so callers need only test for null.
GameObject* Prefab::Instantiate(Transform* parent) const {
  if (!isAlive()) return nullptr;
  auto resolve = AssetBundle::resolverFor(bundle_.get());
  try {
    auto roots = DescriptionBuilder::build(*desc_, nullptr, parent, resolve);
    if (roots.empty()) return nullptr;
    roots.front()->setName(roots.front()->name() + "(Clone)");
    return roots.front();
  } catch (const BundleError& e) {
    Log::error(std::string("Instantiate failed: ") + e.what());
  }
  return nullptr;
}

}  // namespace engine
