/*
 * Forwards each preference call to engine::PlayerPrefs with the same arguments and keeps no state
 * of its own, so the handling of missing keys is the engine's.
 */
#include "framework/diag/GamePlayerPrefs.h"

#include "engine/PlayerPrefs.h"

namespace vastmoor {

// No setter here calls Save, so a caller can group several changes and finish with one Save.
void GamePlayerPrefs::SetInt(const std::string& key, int32_t value) { engine::PlayerPrefs::SetInt(key, value); }
int32_t GamePlayerPrefs::GetInt(const std::string& key, int32_t defaultValue) {
  return engine::PlayerPrefs::GetInt(key, defaultValue);
}
void GamePlayerPrefs::SetString(const std::string& key, const std::string& value) {
  engine::PlayerPrefs::SetString(key, value);
}
std::string GamePlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return engine::PlayerPrefs::GetString(key, defaultValue);
}
void GamePlayerPrefs::SetFloat(const std::string& key, float value) { engine::PlayerPrefs::SetFloat(key, value); }
float GamePlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  return engine::PlayerPrefs::GetFloat(key, defaultValue);
}
// Nothing narrows this to keys set through this class; the call goes to the engine's store as a
// whole.
void GamePlayerPrefs::DeleteAll() { engine::PlayerPrefs::DeleteAll(); }
void GamePlayerPrefs::DeleteKey(const std::string& key) { engine::PlayerPrefs::DeleteKey(key); }
bool GamePlayerPrefs::HasKey(const std::string& key) { return engine::PlayerPrefs::HasKey(key); }
void GamePlayerPrefs::Save() { engine::PlayerPrefs::Save(); }

}  // namespace vastmoor
