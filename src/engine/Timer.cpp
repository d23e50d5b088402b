#include "engine/Timer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {
namespace {

// Delays are given in float seconds; a frame that lands within this of the due time counts.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

TimerQueue::TimerQueue(Time& time) : time_(time) {}

int TimerQueue::add(Component* owner, float delaySeconds, std::function<void()> fn, float repeatInterval) {
  if (!fn) return 0;
  auto e = std::make_unique<Entry>();
  e->id = nextId_++;
  e->ownerRef = owner;
  double delay = delaySeconds > 0.0f && std::isfinite(delaySeconds) ? delaySeconds : 0.0;
  e->due = time_.timeAsDouble() + delay;
  e->interval = repeatInterval > 0.0f && std::isfinite(repeatInterval) ? repeatInterval : 0.0;
  e->fn = std::move(fn);
  int id = e->id;
  entries_.push_back(std::move(e));
  return id;
}

void TimerQueue::cancel(const Component* owner, int id) {
  for (auto& e : entries_)
    if (e->id == id && e->owner() == owner) e->cancelled = true;
  compact();
}

void TimerQueue::cancelAll(const Component* owner) {
  for (auto& e : entries_)
    if (e->owner() == owner) e->cancelled = true;
  compact();
}

void TimerQueue::clear() {
  for (auto& e : entries_) e->cancelled = true;
  compact();
}

std::size_t TimerQueue::count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->cancelled; }));
}

void TimerQueue::compact() {
  if (firing_ > 0) return;
  std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->cancelled; });
}

void TimerQueue::fire() {
  ++firing_;
  const double now = time_.timeAsDouble() + kTimeTolerance;
  const std::size_t n = entries_.size();  // timers added while firing wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = *entries_[i];
    if (e.cancelled || e.due > now) continue;
    Component* owner = e.ownerRef.get();
    if (!owner) {
      e.cancelled = true;
      continue;
    }
    if (!owner->canRun()) continue;
    if (e.interval > 0.0) {
      // At most once per frame: a timer shorter than the frame does not burst.
      e.due += e.interval;
      if (e.due <= now) e.due = now + e.interval;
    } else {
      e.cancelled = true;  // one-shot: done once it fires
    }
    auto fn = e.fn;  // the callback may cancel and so clear its own entry
    guardedCall("Timer callback", fn);
  }
  --firing_;
  compact();
}

}  // namespace engine
