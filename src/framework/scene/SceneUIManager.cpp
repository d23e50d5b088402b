/*
 * Keeps one callback per key and runs them in key order, walking a snapshot of the keys so that
 * callbacks may change the map meanwhile.
 */
#include "framework/scene/SceneUIManager.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace vastmoor {

void SceneUIManager::Register(const std::string& uid, Callback callback) {
  if (!dic.emplace(uid, std::move(callback)).second)
    throw std::invalid_argument("SceneUIManager.Register: an item with the key \"" + uid + "\" has already been added");
}

void SceneUIManager::ApplyAll() {
  std::vector<std::string> keys;
  keys.reserve(dic.size());
  for (const auto& entry : dic) keys.push_back(entry.first);
  for (const auto& key : keys) {
    auto it = dic.find(key);
    // Unregistered since the snapshot, or registered with an empty function.
    if (it == dic.end() || !it->second) continue;
    Callback fn = it->second;  // the callback may unregister itself
    fn();
  }
}

}  // namespace vastmoor
