#pragma once
// Component timers: one-shot or repeating, in scaled game time, fired at the task step,
// each at most once per frame.
#include <functional>
#include <memory>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Component;
class Time;

class TimerQueue {
 public:
  explicit TimerQueue(Time& time);

  int add(Component* owner, float delaySeconds, std::function<void()> fn, float repeatInterval);
  // Only the owner's timers; cancelling from inside the timer's own callback is fine.
  void cancel(const Component* owner, int id);
  void cancelAll(const Component* owner);
  void clear();
  std::size_t count() const;

  // The timer step of the frame.
  void fire();

 private:
  struct Entry {
    int id = 0;
    Ref<Component> ownerRef;
    // Compared only (it may be gone); liveness through ownerRef.
    const Component* owner() const { return ownerRef.unsafeRaw(); }
    double due = 0.0;
    double interval = 0.0;
    std::function<void()> fn;
    bool cancelled = false;
  };

  void compact();

  Time& time_;
  std::vector<std::unique_ptr<Entry>> entries_;
  int nextId_ = 1;
  int firing_ = 0;
};

}  // namespace engine
