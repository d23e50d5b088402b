#pragma once
// The engine's stored preferences: integers, floats and strings by key, kept in one SQLite
// table in the persistent folder. Sets and deletes are seen by Get at once and reach the
// disk, in one transaction, at Save (and at close): once Save returns they survive a crash.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static constexpr const char* kFileName = "prefs.sqlite";

  // Opens (creating) the store at file, saving and closing any open one first. When the file
  // cannot be used an error line says why and the preferences live in memory only.
  // Returns whether the file is in use.
  static bool open(const std::filesystem::path& file);
  // Opens persistent folder / kFileName. Any use before open does this.
  static bool openDefault();
  // Saves and closes; the next use opens the default store again.
  static void close();
  // The file in use, empty while in memory only.
  static std::filesystem::path path();

  static void SetInt(const std::string& key, int32_t value);
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = {});
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes what changed since the last save. False when the disk refused (with an error line;
  // the changes stay pending for the next save) or when the store is in memory only.
  static bool Save();
};

}  // namespace engine
