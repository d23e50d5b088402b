#pragma once
// Loads and caches each model kind's clip table from its text asset in the clip-table bundle,
// and keeps the action table the scripts fill. Cached tables are shared by every unit of the
// kind and never dropped. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/anim/AnimationData.h"
#include "framework/boot/Singleton.h"

namespace vastmoor {

class AnimationDataManager : public Singleton<AnimationDataManager> {
 public:
  using TableCallback = std::function<void(const std::shared_ptr<const AnimationTable>&)>;

  std::map<int, ActIdToName> idToNames;
  std::string _abName = "model/anmconfig.ab";
  std::map<std::string, std::shared_ptr<const AnimationTable>> anmDatas;

  // At once when cached; otherwise through ABManager.LoadSingleObject(_abName, resName). A table
  // that does not parse is logged and never delivered (nor cached).
  void LoadAnimationConfig(const std::string& resName, TableCallback callBack);
  void SetActIdToNames(const std::vector<ActIdToName>& list);
  std::optional<ActIdToName> GetActIdToName(int id) const;
  void SetDefaultAbName(const std::string& name) { _abName = name; }

  void ResetForTests();
};

}  // namespace vastmoor
