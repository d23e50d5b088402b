#pragma once
// Resumable tasks: C++20 coroutines that wait for the next frame, for seconds of game
// time, for an operation or a condition, or for another task. A component hosts them
// (Component::StartTask) and the engine resumes them at the task step of each frame.
//
//   engine::Task blink(Light* l) {
//     for (;;) { l->toggle(); co_await engine::WaitForSeconds{0.5f}; }
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/AsyncOperation.h"

namespace engine {

struct TaskRun;

class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    TaskRun* run = nullptr;  // the hosted chain this coroutine belongs to
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  // Awaiting a task runs it inside the awaiting one and continues when it ends;
  // an exception it throws comes out of the co_await.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;
  };

  Task() = default;
  Task(Task&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return handle_ && handle_.done(); }

  Awaiter operator co_await() const& noexcept { return {handle_}; }
  Awaiter operator co_await() const&& noexcept { return {handle_}; }

 private:
  friend class TaskScheduler;
  explicit Task(Handle h) : handle_(h) {}
  Handle handle_;
};

// Names one hosted task; empty when the task could not start.
struct TaskHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(TaskHandle, TaskHandle) = default;
};

// Every wait resumes no earlier than the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Seconds of scaled game time: a time scale of 0 holds the task.
struct WaitForSeconds {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Until an operation is done (a null operation counts as done), or until a condition holds.
struct WaitUntil {
  std::shared_ptr<AsyncOperation> operation;
  std::function<bool()> condition;

  WaitUntil(std::shared_ptr<AsyncOperation> op) : operation(std::move(op)) {}
  WaitUntil(std::function<bool()> cond) : condition(std::move(cond)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}
};

}  // namespace engine
