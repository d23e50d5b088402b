#pragma once
// A component's timed animation: items change properties of the component or its named
// children from one value to another over a stretch of time. Played by the stage's timers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ui {

class GComponent;
class GObject;

enum class TransitionProperty { XY, Size, Scale, Alpha, Rotation, Visible };

struct TransitionItem {
  std::string target;  // child name; empty = the owning component
  TransitionProperty property = TransitionProperty::XY;
  float time = 0;      // start, seconds from the beginning of the transition
  float duration = 0;  // 0 = jump to the end value at `time`
  float from[2] = {0, 0};
  float to[2] = {0, 0};
};

class Transition {
 public:
  explicit Transition(GComponent* owner) : owner_(owner) {}
  ~Transition();
  Transition(const Transition&) = delete;
  Transition& operator=(const Transition&) = delete;

  std::string name;
  std::vector<TransitionItem> items;

  // times: how often to run (0 or less = until stopped); onComplete runs once at the end.
  void Play(std::function<void()> onComplete = {}, int times = 1, float delay = 0);
  // setToComplete puts every item at its end value; processCallback runs the completion.
  void Stop(bool setToComplete = true, bool processCallback = false);
  bool playing() const { return timer_ != 0; }
  float totalDuration() const;

  void SetupFromDescription(const nlohmann::json& node);
  // The owner is going away: stop without touching it.
  void Detach();

 private:
  void Step(float dt);
  void Apply(float elapsed);
  GObject* Target(const TransitionItem& item) const;

  GComponent* owner_;
  std::function<void()> onComplete_;
  int timer_ = 0;
  int timesLeft_ = 0;
  float elapsed_ = 0;
  float delay_ = 0;
};

}  // namespace ui
