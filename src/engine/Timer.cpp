#include "engine/Timer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {
namespace {

// A repeating timer much shorter than a frame catches up at most this often per frame.
constexpr int kMaxFiresPerFrame = 1000;

}  // namespace

TimerQueue::TimerQueue(Time& time) : time_(time) {}

int TimerQueue::add(Component* owner, float delaySeconds, std::function<void()> fn, float repeatInterval) {
  if (!fn) return 0;
  auto e = std::make_unique<Entry>();
  e->id = nextId_++;
  e->owner = owner;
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
    if (e->id == id && e->owner == owner) e->cancelled = true;
  compact();
}

void TimerQueue::cancelAll(const Component* owner) {
  for (auto& e : entries_)
    if (e->owner == owner) e->cancelled = true;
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
  const double now = time_.timeAsDouble();
  const std::size_t n = entries_.size();  // timers added while firing wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = *entries_[i];
    for (int fires = 0; !e.cancelled && e.due <= now && fires < kMaxFiresPerFrame; ++fires) {
      Component* owner = e.ownerRef.get();
      if (!owner) {
        e.cancelled = true;
        break;
      }
      if (!owner->canRun()) break;
      if (e.interval > 0.0) {
        e.due += e.interval;
      } else {
        e.cancelled = true;  // one-shot: done once it fires
      }
      auto fn = e.fn;  // the callback may cancel and so clear its own entry
      try {
        fn();
      } catch (const std::exception& ex) {
        Log::exception(std::string("Timer callback failed: ") + ex.what(), "");
      }
    }
    if (!e.cancelled && e.interval > 0.0 && e.due <= now) e.due = now + e.interval;
  }
  --firing_;
  compact();
}

}  // namespace engine
