/*
 * Holds a bundle's handle together with the names of its neighbours in both directions. The lists
 * are plain bookkeeping: changing them neither loads nor unloads anything, and Dispose does not
 * consult referBundle, so a caller that cares about dependents must check it first.
 */
#include "framework/assets/ABRelation.h"

#include <algorithm>

#include "framework/diag/GameDebug.h"

namespace vastmoor {

void ABRelation::SetDependences(const std::vector<std::string>& names) {
  depedenceBundle.insert(depedenceBundle.end(), names.begin(), names.end());
}

void ABRelation::AddRefference(const std::string& name) { referBundle.push_back(name); }

// The result is true even when no entry matched, so it cannot be used to detect a removal.
bool ABRelation::RemoveReference(const std::string& name) {
  auto it = std::find(referBundle.begin(), referBundle.end(), name);
  if (it != referBundle.end()) referBundle.erase(it);
  return true;
}

engine::Object* ABRelation::LoadObj(const std::string& resName) const {
  engine::AssetBundle* b = assetBundle.get();
  return b ? b->LoadAsset(resName) : nullptr;
}

bool ABRelation::Dispose(bool removeAll) {
  if (GameDebug::DEBUG) GameDebug::Log("Dispose Bundle, abName=" + _abName);
  if (!_canAutoUnload) return false;
  if (engine::AssetBundle* b = assetBundle.get()) {
    b->Unload(removeAll);
  } else if (GameDebug::DEBUG) {
    GameDebug::Log("Dispose Bundle, abName=" + _abName + ", already null");
  }
  // A second Dispose finds null here, skips the unload and still returns true.
  assetBundle = nullptr;
  return true;
}

}  // namespace vastmoor
