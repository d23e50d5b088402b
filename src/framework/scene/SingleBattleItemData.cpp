/*
 * Holds string pairs twice: as the parallel lists Keys and Values, which loading fills, and as a
 * map, which answers GetValue. Awake builds the map from the lists, so loaded data can be looked
 * up only after it has run. The editing methods then change both sides; code that writes to the
 * lists directly leaves the map as it was.
 */
#include "framework/scene/SingleBattleItemData.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace vastmoor {
namespace {

// Index of the first match, or -1, hence the signed type.
std::ptrdiff_t find(const std::vector<std::string>& keys, const std::string& key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  return it == keys.end() ? -1 : it - keys.begin();
}

// A missing field gives an empty list, not an error.
std::vector<std::string> strings(const engine::ComponentFields& f, const std::string& key) {
  std::vector<std::string> out;
  if (!f.has(key)) return out;
  const auto& v = f.json()[key];
  if (!v.is_array()) f.fail(key, "must be an array of strings");
  for (const auto& e : v) {
    if (!e.is_string()) f.fail(key, "must be an array of strings");
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

void SingleBattleItemData::Awake() {
  myDictionary.clear();
  if (Values.size() < Keys.size())
    engine::Log::error("SingleBattleItemData: \"" + name() + "\" has " + std::to_string(Keys.size()) +
                       " keys but only " + std::to_string(Values.size()) +
                       " values; the keys without one are left out");
  const std::size_t n = std::min(Keys.size(), Values.size());
  // Keys a, b, a with values 1, 2, 3 give a = 3 and b = 2.
  for (std::size_t i = 0; i < n; ++i) myDictionary[Keys[i]] = Values[i];
}

void SingleBattleItemData::AddData(const std::string& key, const std::string& value) {
  // A key already present keeps its value; ChangeData replaces it.
  if (find(Keys, key) >= 0) return;
  Keys.push_back(key);
  Values.push_back(value);
  myDictionary[key] = value;
}

void SingleBattleItemData::ChangeData(const std::string& key, const std::string& value) {
  const auto i = find(Keys, key);
  if (i < 0) return;
  // Keys may be the longer list; a key without a list value is then changed in the map alone.
  if (static_cast<std::size_t>(i) < Values.size()) Values[static_cast<std::size_t>(i)] = value;
  myDictionary[key] = value;
}

void SingleBattleItemData::DeleteData(const std::string& key) {
  const auto i = find(Keys, key);
  if (i < 0) return;
  Keys.erase(Keys.begin() + i);
  // The same index goes from both lists, so later pairs stay aligned.
  if (static_cast<std::size_t>(i) < Values.size()) Values.erase(Values.begin() + i);
  myDictionary.erase(key);
}

void SingleBattleItemData::ClearData() {
  Keys.clear();
  Values.clear();
  myDictionary.clear();
}

std::optional<std::string> SingleBattleItemData::GetValue(const std::string& key) const {
  auto it = myDictionary.find(key);
  if (it == myDictionary.end()) return std::nullopt;
  return it->second;
}

void SingleBattleItemData::Register() {
  engine::ComponentRegistry::Register(
      "SingleBattleItemData", [] { return std::make_unique<SingleBattleItemData>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& d = static_cast<SingleBattleItemData&>(c);
        d.itemId = f.getString("itemId", d.itemId);
        d.Keys = strings(f, "Keys");
        d.Values = strings(f, "Values");
        // Stricter than Awake, which logs the shortage and uses the complete pairs.
        if (d.Values.size() < d.Keys.size()) f.fail("Values", "must be at least as long as \"Keys\"");
      });
}

}  // namespace vastmoor
