#pragma once
// Small helpers the benchmarks share: settings from the environment, resident memory, time.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace benchutil {

using Clock = std::chrono::steady_clock;

inline long envLong(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

inline long residentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace benchutil
