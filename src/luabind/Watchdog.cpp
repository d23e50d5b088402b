#include "luabind/Watchdog.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "luabind/Core.h"

namespace luabind::detail {
namespace {

using Clock = Watchdog::Clock;
constexpr int kSignal = SIGURG;  // ignored by default, and no socket here asks for it
constexpr int kMaxLive = 256;

// The watchdogs the signal handler may touch; a signal for one that has gone finds no slot.
std::atomic<Watchdog*> live[kMaxLive];

bool isLive(const Watchdog* w) {
  for (auto& slot : live)
    if (slot.load(std::memory_order_acquire) == w) return true;
  return false;
}

void watchdogHook(lua_State* L, lua_Debug*) {
  Watchdog& w = core(L).watchdog;
  if (w.depth > 0 && w.limit != Clock::duration::zero() && Clock::now() - w.start > w.limit) {
    // Past the limit every instruction raises, so code that catches the error and carries on is
    // stopped too, up to the call from C++; the next call starts afresh.
    lua_sethook(L, watchdogHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "script ran too long");
  }
  if (Watchdog::kAlwaysHooked) {
    if (lua_gethookcount(L) != Watchdog::kEvery) lua_sethook(L, watchdogHook, LUA_MASKCOUNT, Watchdog::kEvery);
  } else {
    lua_sethook(L, nullptr, 0, 0);  // set for a call that has ended since
  }
}

// Runs on the calling thread, between any two of its instructions: only lua_sethook (which Lua
// allows in a signal handler) and lock-free reads.
void onSignal(int, siginfo_t* info, void*) {
  if (info->si_code != SI_QUEUE) return;
  auto* w = static_cast<Watchdog*>(info->si_value.sival_ptr);
  if (!isLive(w)) return;
  const int n = w->runningCount.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) lua_sethook(w->running[i], watchdogHook, LUA_MASKCOUNT, 1);
  w->armed.store(true, std::memory_order_relaxed);
}

// One thread for the process: sleeps until the earliest deadline and signals the caller of each
// call that has passed its own.
class WatchThread {
 public:
  static WatchThread& get() {
    static WatchThread* t = new WatchThread();  // lives as long as the process, like its thread
    return *t;
  }
  bool add(Watchdog* w) {
    std::lock_guard lock(m_);
    auto slot = std::find_if(std::begin(live), std::end(live), [](auto& s) { return !s.load(); });
    if (slot == std::end(live)) return false;
    slot->store(w, std::memory_order_release);
    list_.push_back(w);
    cv_.notify_one();
    return true;
  }
  void remove(Watchdog* w) {
    std::lock_guard lock(m_);  // no signal for w is being sent once this is held
    for (auto& slot : live)
      if (slot.load() == w) slot.store(nullptr, std::memory_order_release);
    list_.erase(std::remove(list_.begin(), list_.end(), w), list_.end());
  }
  // A deadline earlier than the one slept for.
  void wake() { cv_.notify_one(); }

 private:
  WatchThread() {
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignal, &sa, nullptr);
    std::thread([this] { run(); }).detach();
  }
  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      const auto now = Clock::now();
      auto next = now + std::chrono::seconds(1);
      for (Watchdog* w : list_) {
        // A call may start at any moment (the one signalled may end): its deadline is at least
        // one limit away.
        if (const Clock::rep l = w->limitTicks.load(std::memory_order_relaxed))
          next = std::min(next, now + Clock::duration(l));
        const Clock::rep d = w->deadline.load(std::memory_order_acquire);
        if (d == 0) continue;
        const Clock::time_point at{Clock::duration(d)};
        if (at > now) {
          next = std::min(next, at);
        } else if (!w->signalled.exchange(true)) {
          union sigval value {};
          value.sival_ptr = w;
          pthread_sigqueue(w->caller.load(), kSignal, value);
        }
      }
      cv_.wait_until(lock, next);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Watchdog*> list_;
};

// coroutine.resume(co, ...): the original (upvalue 1), with co on the running list meanwhile.
int trackedResume(lua_State* L) {
  Watchdog& w = core(L).watchdog;
  lua_State* co = lua_tothread(L, 1);
  const bool pushed = co && w.push(co);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  if (pushed) w.pop();
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

// The function coroutine.wrap made (upvalue 1) for the coroutine in upvalue 2.
int trackedWrapped(lua_State* L) {
  Watchdog& w = core(L).watchdog;
  lua_State* co = lua_tothread(L, lua_upvalueindex(2));
  const bool pushed = co && w.push(co);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  if (pushed) w.pop();
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

int trackedWrap(lua_State* L) {
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  if (!lua_getupvalue(L, -1, 1) || !lua_isthread(L, -1)) {
    lua_pop(L, 1);  // not the shape the library makes: left as it is
    return 1;
  }
  lua_pushcclosure(L, trackedWrapped, 2);
  return 1;
}

}  // namespace

Watchdog::~Watchdog() {
  if (registered) WatchThread::get().remove(this);
}

void Watchdog::startThread() {
  if (!kAlwaysHooked) WatchThread::get();
}

void Watchdog::set(lua_State* L, double seconds) {
  main = L;
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    limit = {};
    limitTicks.store(0);
    deadline.store(0);
    lua_sethook(L, nullptr, 0, 0);
    if (registered) WatchThread::get().remove(this);
    registered = false;
    return;
  }
  limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(seconds, 1e9)));
  limitTicks.store(limit.count());
  if (runningCount.load() == 0) {
    running[0] = L;
    runningCount.store(1);
  }
  if (kAlwaysHooked) lua_sethook(L, watchdogHook, LUA_MASKCOUNT, kEvery);
  if (!registered && !kAlwaysHooked) registered = WatchThread::get().add(this);
  if (depth > 0) enter();  // the call under way is bounded from now
  if (registered) WatchThread::get().wake();
}

void Watchdog::enter() {
  start = Clock::now();
  if (kAlwaysHooked || !registered) return;
  caller.store(pthread_self(), std::memory_order_relaxed);
  signalled.store(false, std::memory_order_relaxed);
  deadline.store((start + limit).time_since_epoch().count(), std::memory_order_release);
}

void Watchdog::leave() {
  if (kAlwaysHooked) return;
  deadline.store(0, std::memory_order_release);
  if (armed.exchange(false)) lua_sethook(main, nullptr, 0, 0);
}

bool Watchdog::push(lua_State* co) {
  const int n = runningCount.load(std::memory_order_relaxed);
  if (n == 0 || n >= kMaxRunning) return false;
  running[n] = co;
  std::atomic_signal_fence(std::memory_order_release);
  runningCount.store(n + 1, std::memory_order_relaxed);
  // Resumed after the alarm: the coroutine stops at once too.
  if (armed.load(std::memory_order_relaxed)) lua_sethook(co, watchdogHook, LUA_MASKCOUNT, 1);
  return true;
}

void Watchdog::pop() { runningCount.store(runningCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed); }

void trackCoroutines(lua_State* L) {
  if (lua_getglobal(L, "coroutine") != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "resume");
  lua_pushcclosure(L, trackedResume, 1);
  lua_setfield(L, -2, "resume");
  lua_getfield(L, -1, "wrap");
  lua_pushcclosure(L, trackedWrap, 1);
  lua_setfield(L, -2, "wrap");
  lua_pop(L, 1);
}

}  // namespace luabind::detail
