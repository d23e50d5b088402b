#pragma once
// Frame time. Kept in double inside so long runs do not drift; read as float like the
// engine the scripts know. Fixed steps are fixedDeltaTime of game time apart; inside one,
// time and deltaTime are the fixed clock's.
#include <chrono>

namespace engine {

class Time {
 public:
  Time();

  // The current engine's clock, or a stand-alone one when no engine exists.
  static Time& current();

  float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
  double timeAsDouble() const { return inFixedStep_ ? fixedTime_ : time_; }
  float deltaTime() const { return static_cast<float>(inFixedStep_ ? fixedDeltaTime_ : deltaTime_); }
  float unscaledTime() const { return static_cast<float>(unscaledTime_); }
  float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
  float fixedTime() const { return static_cast<float>(fixedTime_); }
  float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
  float timeSinceLevelLoad() const { return static_cast<float>(time_ - levelLoadTime_); }
  float realtimeSinceStartup() const;
  int frameCount() const { return frameCount_; }
  float timeScale() const { return static_cast<float>(timeScale_); }
  float maximumDeltaTime() const { return static_cast<float>(maximumDeltaTime_); }
  bool inFixedTimeStep() const { return inFixedStep_; }

  // Bad values are refused with an error line and the old value stays.
  void setTimeScale(float scale);
  void setFixedDeltaTime(float seconds);
  void setMaximumDeltaTime(float seconds);

  // Driven by the engine.
  void beginFrame(double unscaledDelta);
  // True while a fixed step is owed; each true enters one step until the next call.
  bool nextFixedStep();
  void levelLoaded() { levelLoadTime_ = time_; }

 private:
  double time_ = 0.0, deltaTime_ = 0.0;
  double unscaledTime_ = 0.0, unscaledDeltaTime_ = 0.0;
  double fixedTime_ = 0.0, fixedDeltaTime_ = 0.02;
  double levelLoadTime_ = 0.0;
  double timeScale_ = 1.0, maximumDeltaTime_ = 1.0 / 3.0;
  int frameCount_ = 0;
  int fixedStepsThisFrame_ = 0;
  bool inFixedStep_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
