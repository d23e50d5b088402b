#pragma once
// Timed callbacks driven by Stage::update: each timer fires at most once per update, after
// its interval has elapsed, for its repeat count (0 = until removed).
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Timers {
 public:
  using Callback = std::function<void(const std::any& param)>;

  static Timers& inst();

  // Returns the timer's id. A timer added during an update first counts in the next one.
  int Add(float interval, int repeat, Callback callback, std::any param = {});
  // Every update (interval 0, no repeat limit): the per-frame service.
  int AddUpdate(Callback callback, std::any param = {}) { return Add(0, 0, std::move(callback), std::move(param)); }
  bool Exists(int id) const;
  // Safe from inside any timer callback, including the timer's own.
  void Remove(int id);
  void Clear();
  void Update(float dt);
  // The step of the update in progress (or the latest one), for callbacks that animate.
  float deltaTime() const { return deltaTime_; }

 private:
  struct Entry {
    int id;
    float interval;
    int repeat;
    Callback callback;
    std::any param;
    float elapsed = 0;
    int fired = 0;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  int nextId_ = 1;
  float deltaTime_ = 0;
};

}  // namespace ui
