/*
 * Keeps the game's clocks. beginFrame advances real and scaled time once per frame; nextFixedStep,
 * called until it returns false, then moves fixed time after scaled time in equal steps. Setters
 * refuse a bad value with an error line and keep the old one.
 */
#include "engine/Time.h"

#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace engine {
namespace {

// A frame that owes more fixed steps than this skips the rest rather than stall.
constexpr int kMaxFixedStepsPerFrame = 1000;

}  // namespace

Time::Time() : start_(std::chrono::steady_clock::now()) {}

Time& Time::current() {
  if (Engine* e = Engine::current()) return e->time();
  static Time standalone;
  return standalone;
}

float Time::realtimeSinceStartup() const {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_).count();
}

void Time::setTimeScale(float scale) {
  // The negated comparison also catches NaN, which fails every ordering test.
  if (!(scale >= 0.0f) || std::isinf(scale)) {
    Log::error("Time.timeScale must be a finite value of 0 or more, not " + std::to_string(scale));
    return;
  }
  timeScale_ = scale;
}

void Time::setFixedDeltaTime(float seconds) {
  if (!(seconds >= 0.0001f) || std::isinf(seconds)) {
    Log::error("Time.fixedDeltaTime must be at least 0.0001 seconds, not " + std::to_string(seconds));
    return;
  }
  fixedDeltaTime_ = seconds;
}

void Time::setMaximumDeltaTime(float seconds) {
  if (!(seconds > 0.0f)) {
    Log::error("Time.maximumDeltaTime must be above 0, not " + std::to_string(seconds));
    return;
  }
  maximumDeltaTime_ = seconds;
}

void Time::beginFrame(double unscaledDelta) {
  if (!(unscaledDelta >= 0.0) || std::isinf(unscaledDelta)) unscaledDelta = 0.0;
  inFixedStep_ = false;
  fixedStepsThisFrame_ = 0;
  ++frameCount_;
  unscaledDeltaTime_ = unscaledDelta;
  unscaledTime_ += unscaledDelta;
  // Clamped before scaling: with a maximum of 0.25 and a scale of 2, a 1-second frame adds 1 to
  // unscaled time but 0.5 to scaled time.
  double clamped = unscaledDelta < maximumDeltaTime_ ? unscaledDelta : maximumDeltaTime_;
  deltaTime_ = clamped * timeScale_;
  time_ += deltaTime_;
}

// With a step of 0.02 and 0.05 of new time, two steps run and the remaining 0.01 counts towards
// the next frame.
bool Time::nextFixedStep() {
  double step = fixedDeltaTime_;
  // Steps are set as floats; a step that ends within a microsecond of the frame counts.
  if (step <= 0.0 || fixedTime_ + step > time_ + 1e-6) {
    inFixedStep_ = false;
    return false;
  }
  if (++fixedStepsThisFrame_ > kMaxFixedStepsPerFrame) {
    // Catching up in one jump drops the owed steps, so they don't burden the next frame.
    fixedTime_ = time_;
    inFixedStep_ = false;
    return false;
  }
  fixedTime_ += step;
  inFixedStep_ = true;
  return true;
}

}  // namespace engine
