/*
 * Construction points the engine log's sink at this object and destruction resets it, so tests
 * query the collected lines while the capture is in scope.
 */
#pragma once
// Test helper: captures every engine log line while alive.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace vastmoor::testing {

struct LogCapture {
  std::vector<std::pair<engine::LogType, std::string>> lines;
  LogCapture() {
    // The text arrives as a view, so it is copied to outlast the call.
    engine::Log::setSink([this](engine::LogType t, std::string_view l) { lines.emplace_back(t, std::string(l)); });
  }
  ~LogCapture() { engine::Log::resetSink(); }
  // The sink holds this object's address, and a copy's destructor would reset the sink while the
  // first capture still needs it.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& [t, l] : lines) out.push_back(l);
    return out;
  }
  bool has(const std::string& text) const {
    for (auto& [t, l] : lines)
      if (l == text) return true;
    return false;
  }
  // How many lines contain part.
  std::size_t count(const std::string& part) const {
    std::size_t n = 0;
    for (auto& [t, l] : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace vastmoor::testing
