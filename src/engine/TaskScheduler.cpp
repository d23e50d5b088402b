#include "engine/TaskScheduler.h"

#include <algorithm>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Time.h"

namespace engine {
namespace {

// Waits are given in float seconds; a frame that lands within this of the end counts.
constexpr double kTimeTolerance = 1e-6;

}  // namespace

TaskScheduler::TaskScheduler(Time& time) : time_(time) {}

TaskScheduler::~TaskScheduler() { stopEverything(); }

TaskHandle TaskScheduler::start(Component* owner, Task task, std::function<void()> onDone) {
  if (!task.valid() || task.done()) return {};
  auto run = std::make_unique<TaskRun>();
  run->id = nextId_++;
  run->ownerRef = owner;
  run->scheduler = this;
  run->onDone = std::move(onDone);
  run->leaf = task.handle_;
  task.handle_.promise().run = run.get();
  run->root = std::move(task);
  TaskRun& r = *run;
  runs_.push_back(std::move(run));
  ++liveByOwner_[owner];
  TaskHandle handle{r.id};
  // Like the engine the scripts know: the body runs at once up to its first wait.
  ++iterating_;
  resume(r);
  --iterating_;
  compact();
  return handle;
}

void TaskScheduler::beginWait(TaskRun& run) {
  run.frame = time_.frameCount();
  run.until = time_.timeAsDouble();
}

bool TaskScheduler::ready(const TaskRun& run) const {
  if (time_.frameCount() <= run.frame) return false;
  switch (run.wait) {
    case TaskRun::Wait::None:
    case TaskRun::Wait::Frame: return true;
    case TaskRun::Wait::Seconds: return time_.timeAsDouble() >= run.until - kTimeTolerance;
    case TaskRun::Wait::Operation: return !run.operation || run.operation->isDone();
    case TaskRun::Wait::Condition: return !run.condition || run.condition();
  }
  return true;
}

void TaskScheduler::resume(TaskRun& run) {
  run.wait = TaskRun::Wait::None;
  run.operation.reset();
  run.condition = nullptr;
  run.running = true;
  std::coroutine_handle<> leaf = run.leaf;
  leaf.resume();
  run.running = false;
  if (run.dead) {  // stopped from inside its own body
    retire(run);
    return;
  }
  if (!run.finished) return;
  std::function<void()> onDone = std::move(run.onDone);
  std::exception_ptr error = run.root.handle_.promise().error;
  retire(run);
  if (error) {
    guardedCall("Task", [&] { std::rethrow_exception(error); });
    return;
  }
  if (onDone) guardedCall("Task completion callback", onDone);
}

void TaskScheduler::retire(TaskRun& run) {
  if (!run.dead) {
    ++dead_;
    if (auto it = liveByOwner_.find(run.owner()); it != liveByOwner_.end() && --it->second == 0) liveByOwner_.erase(it);
  }
  run.dead = true;
  if (run.running) return;  // its frames go once the body reaches its next wait
  // Frame destructors may call back into the scheduler; the run is already marked dead.
  Task frames = std::move(run.root);
  run.onDone = nullptr;
  run.operation.reset();
  run.condition = nullptr;
}

void TaskScheduler::compact() {
  // Dead runs are skipped everywhere; dropping them waits until they are a good share, so that
  // stopping one task among many costs no pass over all of them.
  if (iterating_ > 0 || dead_ == 0 || dead_ * 4 < runs_.size()) return;
  std::erase_if(runs_, [](const std::unique_ptr<TaskRun>& r) { return r->dead && !r->running; });
  dead_ = static_cast<std::size_t>(std::count_if(runs_.begin(), runs_.end(), [](const auto& r) { return r->dead; }));
}

void TaskScheduler::stop(TaskHandle handle) { stop(handle, nullptr); }

void TaskScheduler::stop(TaskHandle handle, const Component* owner) {
  if (!handle) return;
  auto it = std::lower_bound(runs_.begin(), runs_.end(), handle.id,
                             [](const std::unique_ptr<TaskRun>& r, std::uint64_t id) { return r->id < id; });
  if (it != runs_.end() && (*it)->id == handle.id && !(*it)->dead && (!owner || (*it)->owner() == owner))
    retire(**it);
  compact();
}

void TaskScheduler::stopAll(const Component* owner) {
  if (!liveByOwner_.count(owner)) return;
  ++iterating_;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    TaskRun& r = *runs_[i];
    if (r.owner() == owner && !r.dead) retire(r);
  }
  --iterating_;
  compact();
}

void TaskScheduler::stopEverything() {
  ++iterating_;
  for (std::size_t i = 0; i < runs_.size(); ++i)
    if (!runs_[i]->dead) retire(*runs_[i]);
  --iterating_;
  compact();
}

bool TaskScheduler::isRunning(TaskHandle handle) const {
  if (!handle) return false;
  auto it = std::lower_bound(runs_.begin(), runs_.end(), handle.id,
                             [](const std::unique_ptr<TaskRun>& r, std::uint64_t id) { return r->id < id; });
  return it != runs_.end() && (*it)->id == handle.id && !(*it)->dead;
}

std::size_t TaskScheduler::count() const { return runs_.size() - dead_; }

void TaskScheduler::resumeReady() {
  ++iterating_;
  const std::size_t n = runs_.size();  // tasks started during this step wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    TaskRun& r = *runs_[i];
    if (r.dead || r.running) continue;
    // A wait for seconds not over yet is passed over without touching its host.
    if (r.wait == TaskRun::Wait::Seconds && time_.timeAsDouble() < r.until - kTimeTolerance) continue;
    Component* owner = r.ownerRef.get();
    if (!owner) {  // its host is gone without telling us
      retire(r);
      continue;
    }
    if (!owner->canRun() || !ready(r)) continue;
    resume(r);
  }
  --iterating_;
  compact();
}

}  // namespace engine
