#pragma once
// The framework's logging facade: lines prefixed with the local time as [h:m:s].
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "framework/boot/Singleton.h"

namespace vastmoor {

class GameDebug : public Singleton<GameDebug> {
public:
  // When false, Log writes nothing; callers that build costly texts test it first.
  static inline bool DEBUG = true;
  // When true, every Lua file and resource path resolution logs its answer.
  static inline bool DEBUG_PATH = false;

  static void Log(std::string_view message);
  static void LogWarning(std::string_view message);
  static void LogError(std::string_view message);

  // "[" hour ":" minute ":" second "]", local time, no leading zeros.
  static std::string Prefix();
  // Tests pin the clock; nullptr restores the system clock.
  static void SetClock(std::function<std::tm()> clock);
};

}  // namespace vastmoor
