#pragma once
// Small helpers the benchmarks share: settings from the environment, resident memory, time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure's ratio over several interleaved runs, one value per run. Goals are read
// against the median line, since a single run on these shared machines swings twofold.
inline void printRatio(const std::string& name, const std::vector<double>& perRun) {
  if (perRun.empty()) return;
  const auto [lo, hi] = std::minmax_element(perRun.begin(), perRun.end());
  std::printf("ratio %s %.3f\n", name.c_str(), median(perRun));
  std::printf("  (%s: lowest %.3f, highest %.3f over %zu runs)\n", name.c_str(), *lo, *hi, perRun.size());
}

}  // namespace benchutil
