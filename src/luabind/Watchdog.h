#pragma once
// Bounds the wall time of one call from C++ into Lua (a chunk, a callback) without slowing Lua
// down while it keeps to its time: a watch thread looks at the deadline of the call under way
// and, once it has passed, signals the calling thread, whose handler sets a count hook on the
// running Lua threads; the hook raises "script ran too long". A hook that stays set would cost
// every instruction (Lua 5.4 traps each one while any count hook is set), so it is set only
// then. Under ThreadSanitizer, which holds signals back while uninstrumented code (the Lua VM)
// runs, the count hook stays set instead and looks at the clock every kEvery instructions.
// Not for direct use by bound code.
#include <lua.hpp>
#include <pthread.h>

#include <atomic>
#include <chrono>

namespace luabind::detail {

struct Watchdog {
  using Clock = std::chrono::steady_clock;
  static constexpr int kEvery = 10000;
  static constexpr int kMaxRunning = 64;
#if defined(__SANITIZE_THREAD__)
  static constexpr bool kAlwaysHooked = true;
#else
  static constexpr bool kAlwaysHooked = false;
#endif

  Clock::duration limit{};  // zero: off
  Clock::time_point start{};
  int depth = 0;  // calls from C++ into Lua under way, nested ones included
  lua_State* main = nullptr;
  bool registered = false;
  // Read by the watch thread.
  std::atomic<Clock::rep> limitTicks{0};
  std::atomic<Clock::rep> deadline{0};  // of the outermost call under way; 0: none
  std::atomic<bool> signalled{false};
  std::atomic<pthread_t> caller{};
  // Read by the signal handler, which runs on the calling thread: the main thread and the
  // coroutines it has resumed, innermost last.
  lua_State* running[kMaxRunning] = {};
  std::atomic<int> runningCount{0};
  std::atomic<bool> armed{false};

  Watchdog() = default;
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

  void set(lua_State* L, double seconds);
  static void startThread();
  void enter();  // the outermost call begins
  void leave();  // and ends
  // A coroutine about to be resumed and back from it; push is false when the list is full.
  bool push(lua_State* co);
  void pop();
};

// Wraps coroutine.resume and coroutine.wrap so that the watchdog knows the running coroutines.
void trackCoroutines(lua_State* L);

}  // namespace luabind::detail
