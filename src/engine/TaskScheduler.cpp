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
  run.dead = true;
  anyDead_ = true;
  if (run.running) return;  // its frames go once the body reaches its next wait
  // Frame destructors may call back into the scheduler; the run is already marked dead.
  Task frames = std::move(run.root);
  run.onDone = nullptr;
  run.operation.reset();
  run.condition = nullptr;
}

void TaskScheduler::compact() {
  // Only when something retired: starting n tasks must not walk the list n times.
  if (iterating_ > 0 || !anyDead_) return;
  anyDead_ = false;
  std::erase_if(runs_, [](const std::unique_ptr<TaskRun>& r) { return r->dead && !r->running; });
}

void TaskScheduler::stop(TaskHandle handle) { stop(handle, nullptr); }

void TaskScheduler::stop(TaskHandle handle, const Component* owner) {
  if (!handle) return;
  for (auto& r : runs_) {
    if (r->id == handle.id && !r->dead && (!owner || r->owner() == owner)) {
      retire(*r);
      break;
    }
  }
  compact();
}

void TaskScheduler::stopAll(const Component* owner) {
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
  return handle &&
         std::any_of(runs_.begin(), runs_.end(), [&](const auto& r) { return r->id == handle.id && !r->dead; });
}

std::size_t TaskScheduler::count() const {
  return static_cast<std::size_t>(std::count_if(runs_.begin(), runs_.end(), [](const auto& r) { return !r->dead; }));
}

void TaskScheduler::resumeReady() {
  ++iterating_;
  const std::size_t n = runs_.size();  // tasks started during this step wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    TaskRun& r = *runs_[i];
    if (r.dead || r.running) continue;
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
