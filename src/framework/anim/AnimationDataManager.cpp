/*
 * Serves clip tables from a cache by asset name, loading and parsing on a miss, and looks up
 * action records by id. The load's callback caches a parsed table before delivering it, so a
 * receiver that asks for the same name again is answered from the cache.
 */
#include "framework/anim/AnimationDataManager.h"

#include <exception>
#include <utility>

#include "engine/assets/TextAsset.h"
#include "framework/assets/ABManager.h"
#include "framework/diag/GameDebug.h"

namespace vastmoor {

void AnimationDataManager::LoadAnimationConfig(const std::string& resName, TableCallback callBack) {
  if (auto it = anmDatas.find(resName); it != anmDatas.end()) {
    if (callBack) callBack(it->second);
    return;
  }
  // Copied, so the log names the bundle that was asked for even if _abName changes before the
  // callback runs.
  const std::string bundle = _abName;
  ABManager::Instance().LoadSingleObject(
      bundle, resName, [this, resName, bundle, callBack = std::move(callBack)](engine::Object* o) {
        // The cast of a null object is null as well, so both cases end in the log without callBack
        // being called.
        auto* text = dynamic_cast<engine::TextAsset*>(o);
        if (!text) {
          GameDebug::LogError("AnimationDataManager: " + resName + " in " + bundle + " is not a text asset");
          return;
        }
        std::shared_ptr<const AnimationTable> table;
        try {
          table = std::make_shared<const AnimationTable>(ParseAnimationTable(text->view()));
        } catch (const std::exception& e) {
          GameDebug::LogError("AnimationDataManager: " + resName + " in " + bundle + ": " + e.what());
          return;
        }
        anmDatas[resName] = table;
        if (callBack) callBack(table);
      });
}

void AnimationDataManager::SetActIdToNames(const std::vector<ActIdToName>& list) {
  // Ids not in the list keep their earlier records; a repeated id takes the last one.
  for (const auto& a : list) idToNames[a.id] = a;
}

std::optional<ActIdToName> AnimationDataManager::GetActIdToName(int id) const {
  auto it = idToNames.find(id);
  if (it == idToNames.end()) return std::nullopt;
  return it->second;
}

void AnimationDataManager::ResetForTests() {
  idToNames.clear();
  anmDatas.clear();
  _abName = "model/anmconfig.ab";
}

}  // namespace vastmoor
