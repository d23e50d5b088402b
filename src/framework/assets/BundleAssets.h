#pragma once
// The assets handed out from one bundle, by asset name.
#include <map>
#include <string>

#include "framework/assets/SingleAsset.h"

namespace vastmoor {

class BundleAssets {
 public:
  // The object, or null when absent or already gone.
  engine::Object* GetAsset(const std::string& name) const;
  // Adds or replaces.
  void AddAsset(const std::string& name, engine::Object* asset);
  // Releases and forgets one entry.
  void ReleaseAsset(const std::string& name);
  void ReleaseAllAssets();
  void DumpAllAssets() const;

  bool empty() const { return assets.empty(); }

  std::map<std::string, SingleAsset> assets;
};

}  // namespace vastmoor
