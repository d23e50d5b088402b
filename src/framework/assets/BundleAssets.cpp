/*
 * Maps asset names to the objects handed out from one bundle and releases them one by one or
 * together. Unloading itself is left to SingleAsset, so an entry can be forgotten here while its
 * object stays in memory.
 */
#include "framework/assets/BundleAssets.h"

#include <vector>

#include "framework/diag/GameDebug.h"

namespace vastmoor {

engine::Object* BundleAssets::GetAsset(const std::string& name) const {
  auto it = assets.find(name);
  return it == assets.end() ? nullptr : it->second.obj.get();
}

void BundleAssets::AddAsset(const std::string& name, engine::Object* asset) {
  // Replacing an entry does not release the object it held before.
  assets.insert_or_assign(name, SingleAsset(asset));
}

void BundleAssets::ReleaseAsset(const std::string& name) {
  auto it = assets.find(name);
  if (it == assets.end()) {
    if (GameDebug::DEBUG) GameDebug::Log("release object name is not exit == " + name);
    return;
  }
  it->second.ReleaseAsset();
  assets.erase(it);
}

void BundleAssets::ReleaseAllAssets() {
  std::vector<std::string> names;
  // The names are copied first because ReleaseAsset erases from the map, which would invalidate
  // the iterator of a loop running over it.
  for (const auto& [name, asset] : assets) names.push_back(name);
  for (const auto& name : names) ReleaseAsset(name);
  assets.clear();
}

void BundleAssets::DumpAllAssets() const {
  for (const auto& [name, asset] : assets) GameDebug::Log(name);
}

}  // namespace vastmoor
