/*
 * Connects nested coroutines to the run that hosts them and records what they wait for. Awaiting a
 * task hands the run to the child and jumps into it; at its end control returns to the parent, or
 * the run is marked finished. A wait stores the innermost coroutine as leaf, which the scheduler
 * resumes later.
 */
#include "engine/Task.h"

#include "engine/TaskScheduler.h"
#include "engine/Time.h"

namespace engine {

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) return p.continuation;
  if (p.run) p.run->finished = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
  child.promise().run = parent.promise().run;
  child.promise().continuation = parent;
  return child;
}

void Task::Awaiter::await_resume() const {
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

void NextFrame::await_suspend(Task::Handle h) const noexcept {
  TaskRun* run = h.promise().run;
  if (!run) return;
  run->leaf = h;
  run->wait = TaskRun::Wait::Frame;
  run->scheduler->beginWait(*run);
}

void WaitForSeconds::await_suspend(Task::Handle h) const noexcept {
  TaskRun* run = h.promise().run;
  if (!run) return;
  run->leaf = h;
  run->wait = TaskRun::Wait::Seconds;
  run->scheduler->beginWait(*run);
  // Must follow beginWait, which sets until to the current time: at 10.0 a wait of 0.5 ends at
  // 10.5. Negative or NaN seconds add nothing.
  run->until += seconds > 0.0f ? seconds : 0.0;
}

void WaitUntil::await_suspend(Task::Handle h) noexcept {
  TaskRun* run = h.promise().run;
  if (!run) return;
  run->leaf = h;
  if (condition) {
    run->wait = TaskRun::Wait::Condition;
    run->condition = std::move(condition);
  } else {
    run->wait = TaskRun::Wait::Operation;
    run->operation = std::move(operation);
  }
  run->scheduler->beginWait(*run);
}

}  // namespace engine
