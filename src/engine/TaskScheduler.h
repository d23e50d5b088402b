#pragma once
// Keeps the hosted tasks and resumes those whose wait is over.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Task.h"

namespace engine {

class Component;
class Time;

struct TaskRun {
  enum class Wait { None, Frame, Seconds, Operation, Condition };

  std::uint64_t id = 0;
  Ref<Component> ownerRef;
  // Compared only (it may be gone); liveness through ownerRef.
  const Component* owner() const { return ownerRef.unsafeRaw(); }
  Task root;
  std::coroutine_handle<> leaf;  // the innermost suspended coroutine of the chain
  Wait wait = Wait::None;
  int frame = 0;       // frame in which the wait began
  double until = 0.0;  // Seconds
  std::shared_ptr<AsyncOperation> operation;
  std::function<bool()> condition;
  std::function<void()> onDone;
  class TaskScheduler* scheduler = nullptr;
  bool running = false;
  bool finished = false;
  bool dead = false;
};

class TaskScheduler {
 public:
  explicit TaskScheduler(Time& time);
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  TaskHandle start(Component* owner, Task task, std::function<void()> onDone);
  void stop(TaskHandle handle);
  void stop(TaskHandle handle, const Component* owner);
  void stopAll(const Component* owner);
  void stopEverything();
  bool isRunning(TaskHandle handle) const;
  std::size_t count() const;

  // The task step of the frame.
  void resumeReady();

  // Used by the wait awaiters.
  void beginWait(TaskRun& run);
  const Time& time() const { return time_; }

 private:
  bool ready(const TaskRun& run) const;
  void resume(TaskRun& run);
  void retire(TaskRun& run);
  void compact();

  Time& time_;
  std::vector<std::unique_ptr<TaskRun>> runs_;  // in id order
  std::uint64_t nextId_ = 1;
  int iterating_ = 0;
  // Live runs per owner, so that an owner without tasks (most components that are switched
  // off) is passed over at once, and dead runs waiting to be dropped.
  std::unordered_map<const Component*, int> liveByOwner_;
  std::size_t dead_ = 0;
};

}  // namespace engine
