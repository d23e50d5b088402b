#pragma once
// The framework's and the scripts' door to the engine's stored preferences. Setting a
// value does not save it.
#include <cstdint>
#include <string>

namespace vastmoor {

class GamePlayerPrefs {
public:
  static void SetInt(const std::string& key, int32_t value);
  static int32_t GetInt(const std::string& key, int32_t defaultValue);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue);
  static void DeleteAll();
  static void DeleteKey(const std::string& key);
  static bool HasKey(const std::string& key);
  static void Save();
};

}  // namespace vastmoor
