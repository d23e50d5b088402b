#pragma once
// Test helper: stored preferences in a fresh temporary file for the test's lifetime.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "engine/PlayerPrefs.h"

namespace vastmoor::testing {

struct TempPrefs {
  std::filesystem::path dir;
  TempPrefs() {
    static std::atomic<int> n{0};
    dir = std::filesystem::temp_directory_path() /
          ("vm_prefs_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(dir);
    engine::PlayerPrefs::open(dir / "prefs.sqlite");
  }
  ~TempPrefs() {
    engine::PlayerPrefs::close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace vastmoor::testing
