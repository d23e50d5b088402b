/*
 * Puts a time prefix before each message and hands the line to engine::Log at the matching level,
 * with the time taken from one replaceable clock.
 */
#include "framework/diag/GameDebug.h"

#include <fmt/format.h>

#include "engine/Log.h"

namespace vastmoor {
namespace {

std::function<std::tm()>& clock() {
  static std::function<std::tm()> c;
  return c;
}

std::tm now() {
  // An empty function means no clock is pinned, so the system time is used.
  if (clock()) return clock()();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace

std::string GameDebug::Prefix() {
  std::tm t = now();
  // Plain fields are not padded: 09:05:07 becomes [9:5:7].
  return fmt::format("[{}:{}:{}]", t.tm_hour, t.tm_min, t.tm_sec);
}

void GameDebug::SetClock(std::function<std::tm()> c) { clock() = std::move(c); }

void GameDebug::Log(std::string_view message) {
  if (!DEBUG) return;
  engine::Log::info(Prefix() + std::string(message));
}

void GameDebug::LogWarning(std::string_view message) { engine::Log::warning(Prefix() + std::string(message)); }

void GameDebug::LogError(std::string_view message) { engine::Log::error(Prefix() + std::string(message)); }

}  // namespace vastmoor
