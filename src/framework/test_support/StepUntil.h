#pragma once
// Test helper: steps an engine's frames until a condition holds. The limit only keeps a hung
// worker or peer from hanging the run; it is never what a test checks.
#include <chrono>
#include <limits>
#include <thread>

#include "engine/Engine.h"

namespace vastmoor::testing {

struct StepLimit {
  int frames = std::numeric_limits<int>::max();
  double seconds = std::numeric_limits<double>::infinity();
};
inline StepLimit Frames(int n) { return {n, std::numeric_limits<double>::infinity()}; }
inline StepLimit Seconds(double s) { return {std::numeric_limits<int>::max(), s}; }

// True once cond holds (checked before each frame), false when the limit runs out first.
// It sleeps briefly after each frame so that workers get to post their results.
template <class Cond>
bool StepUntil(engine::Engine& engine, Cond&& cond, StepLimit limit) {
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; !cond(); ++frame) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (frame >= limit.frames || elapsed.count() > limit.seconds) return false;
    engine.step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace vastmoor::testing
