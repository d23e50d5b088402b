/*
 * Moves a list of timed items along one clock and writes the resulting values to the owner or its
 * children. Play registers a per-update timer that runs Step, which uses up the delay, advances
 * the clock and calls Apply. Apply works from the elapsed time alone, so it can jump to any point,
 * as Stop does to reach the end. A nonzero timer_ marks the transition as playing.
 */
#include "ui/Transition.h"

#include <algorithm>

#include "ui/Description.h"
#include "ui/GComponent.h"
#include "ui/Timers.h"

namespace ui {

namespace {

// An unknown or misspelt name falls back to XY.
TransitionProperty PropertyOf(const std::string& s) {
  if (s == "size") return TransitionProperty::Size;
  if (s == "scale") return TransitionProperty::Scale;
  if (s == "alpha") return TransitionProperty::Alpha;
  if (s == "rotation") return TransitionProperty::Rotation;
  if (s == "visible") return TransitionProperty::Visible;
  return TransitionProperty::XY;
}

// A single number or boolean fills both slots, so a scale of 2 means 2 by 2. A missing key leaves
// out as the caller preset it.
void ReadValue(const nlohmann::json& n, const char* key, float out[2]) {
  auto it = n.find(key);
  if (it == n.end()) return;
  if (it->is_number()) {
    out[0] = out[1] = it->get<float>();
  } else if (it->is_boolean()) {
    out[0] = out[1] = it->get<bool>() ? 1.f : 0.f;
  } else {
    Vec2 v = desc::Pair(n, key, {out[0], out[1]});
    out[0] = v.x;
    out[1] = v.y;
  }
}

}  // namespace

Transition::~Transition() {
  if (timer_) Timers::inst().Remove(timer_);
}

// The latest end among the items: 0 to 1 s and 0.5 to 2.5 s give 2.5. With no items it is 0.
float Transition::totalDuration() const {
  float total = 0;
  for (auto& it : items) total = std::max(total, it.time + it.duration);
  return total;
}

void Transition::Play(std::function<void()> onComplete, int times, float delay) {
  // A run still in progress jumps to its end values and its completion is dropped.
  Stop(true, false);
  if (!owner_) return;
  onComplete_ = std::move(onComplete);
  timesLeft_ = times;
  elapsed_ = 0;
  delay_ = std::max(0.f, delay);
  // Without a delay the first values show at once instead of at the next update.
  if (delay_ == 0) Apply(0);
  // The destructor removes the timer, so the raw capture never outlives this transition.
  timer_ = Timers::inst().AddUpdate([this](const std::any&) { Step(Timers::inst().deltaTime()); });
}

void Transition::Stop(bool setToComplete, bool processCallback) {
  if (!timer_) return;
  Timers::inst().Remove(timer_);
  timer_ = 0;
  if (setToComplete && owner_) Apply(totalDuration());
  // The callback is moved out and the state cleared first, because it may call Play again or
  // destroy this transition. No member may be touched after done().
  auto done = std::move(onComplete_);
  onComplete_ = nullptr;
  if (processCallback && done) done();
}

void Transition::Detach() {
  if (timer_) Timers::inst().Remove(timer_);
  timer_ = 0;
  onComplete_ = nullptr;
  owner_ = nullptr;
}

void Transition::Step(float dt) {
  if (delay_ > 0) {
    delay_ -= dt;
    if (delay_ > 0) return;
    // Time beyond the delay goes into the animation: 0.1 left and a step of 0.25 start it at 0.15.
    dt = -delay_;
    delay_ = 0;
  }
  elapsed_ += dt;
  float total = totalDuration();
  if (elapsed_ < total) return Apply(elapsed_);
  Apply(total);
  // Zero or less short-circuits and repeats without counting. With 2, the first pass leaves 1 and
  // goes round again; the second leaves 0 and stops.
  if (timesLeft_ <= 0 || --timesLeft_ > 0) {  // another round
    // The overshoot carries into the next round, so 1.2 of 1 s resumes at 0.2. It is capped at one
    // full length.
    elapsed_ = total > 0 ? std::min(elapsed_ - total, total) : 0;
    Apply(elapsed_);
    return;
  }
  Stop(false, true);
}

GObject* Transition::Target(const TransitionItem& item) const {
  if (item.target.empty()) return owner_;
  return owner_->GetChild(item.target);
}

void Transition::Apply(float elapsed) {
  for (auto& it : items) {
    // An item that has not started leaves its property alone; its from value is not applied early.
    if (elapsed < it.time) continue;
    GObject* obj = Target(it);
    if (!obj) continue;
    // An item at 0.5 lasting 2 is halfway at 1.5, so 10 to 30 gives 20.
    float t = it.duration > 0 ? std::min(1.f, (elapsed - it.time) / it.duration) : 1.f;
    float a = it.from[0] + (it.to[0] - it.from[0]) * t;
    float b = it.from[1] + (it.to[1] - it.from[1]) * t;
    switch (it.property) {
      case TransitionProperty::XY: obj->SetXY(a, b); break;
      case TransitionProperty::Size: obj->SetSize(a, b); break;
      case TransitionProperty::Scale: obj->SetScale(a, b); break;
      case TransitionProperty::Alpha: obj->setAlpha(a); break;
      case TransitionProperty::Rotation: obj->setRotation(a); break;
      // Visibility does not blend: it holds the from value until the item is finished, then
      // switches.
      case TransitionProperty::Visible: obj->setVisible((t < 1 ? it.from[0] : it.to[0]) != 0); break;
    }
  }
}

void Transition::SetupFromDescription(const nlohmann::json& n) {
  name = desc::Str(n, "name", name);
  auto list = n.find("items");
  if (list == n.end() || !list->is_array()) return;
  for (auto& in : *list) {
    TransitionItem item;
    item.target = desc::Str(in, "target");
    item.property = PropertyOf(desc::Str(in, "type", "xy"));
    item.time = std::max(0.f, desc::Num(in, "time", 0));
    item.duration = std::max(0.f, desc::Num(in, "duration", 0));
    ReadValue(in, "from", item.from);
    // Without a "to" the item holds its from value rather than heading for zero.
    item.to[0] = item.from[0];
    item.to[1] = item.from[1];
    ReadValue(in, "to", item.to);
    items.push_back(std::move(item));
  }
}

}  // namespace ui
