#pragma once
// A loaded bundle with the bundles it depends on and the loaded bundles that depend on it.
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/assets/AssetBundle.h"

namespace vastmoor {

class ABRelation {
 public:
  ABRelation(std::string abName, engine::AssetBundle* bundle, bool canAutoUnload)
      : assetBundle(bundle), _canAutoUnload(canAutoUnload), _abName(std::move(abName)) {}

  void SetDependences(const std::vector<std::string>& names);
  void AddRefference(const std::string& name);
  // Removes the first equal entry, if any.
  bool RemoveReference(const std::string& name);

  const std::vector<std::string>& GetDependences() const { return depedenceBundle; }
  const std::vector<std::string>& GetRefference() const { return referBundle; }
  const std::string& GetBundleName() const { return _abName; }
  engine::AssetBundle* GetBundle() const { return assetBundle.get(); }
  // Null when the bundle lacks the asset or is gone.
  engine::Object* LoadObj(const std::string& resName) const;

  // Unloads the bundle (with removeAll, also what it handed out); false when it may not.
  bool Dispose(bool removeAll);

  std::vector<std::string> depedenceBundle;
  std::vector<std::string> referBundle;  // one entry per dependent load
  engine::Ref<engine::AssetBundle> assetBundle;
  bool _canAutoUnload;
  std::string _abName;
};

}  // namespace vastmoor
