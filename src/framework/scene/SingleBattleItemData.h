#pragma once
// The key/value data of a single-battle map item. Keys and Values are parallel lists set on the
// scene object; the map is built from them when the component is created and kept in step by
// the operations. Description type "SingleBattleItemData": "itemId" (decimal text), "Keys",
// "Values" (arrays of strings; Values at least as long as Keys).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace vastmoor {

class SingleBattleItemData : public engine::Cloneable<SingleBattleItemData> {
 public:
  std::string itemId;
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  std::map<std::string, std::string> myDictionary;

  void AddData(const std::string& key, const std::string& value);
  void ChangeData(const std::string& key, const std::string& value);
  void DeleteData(const std::string& key);
  void ClearData();
  std::optional<std::string> GetValue(const std::string& key) const;

  // Fills the map from the lists (a later duplicate key wins); extra Values are left out.
  void Awake() override;

  static void Register();
};

}  // namespace vastmoor
