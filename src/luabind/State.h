#pragma once
// Owner of one lua_State with the standard libraries, and the operations the framework uses on it.
// Every chunk loader of the state (run, eval, require, load, loadfile, dofile) reads text only.
//
// Errors: run(), setGlobal() and the other operations that execute Lua report a Lua error by
// throwing luabind::Error (what() is the Lua message, traceback() the stack). Callbacks
// (Function) never throw: they log through luabind::logError instead.

#include <lua.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "luabind/Call.h"
#include "luabind/Convert.h"
#include "luabind/Core.h"
#include "luabind/Error.h"
#include "luabind/Function.h"
#include "luabind/Ref.h"
#include "luabind/StackGuard.h"

namespace luabind {

// What a leak check knows: objects (tables, functions) reachable from the registry and the
// globals that were not there when the check started.
struct LeakRecord {
  struct Item {
    std::string path;  // how it is reached, e.g. "_G.cache.items" or "registry[12]"
    std::string type;  // "table" or "function"
    int size = 0;      // entries of a table
    int seen = 1;      // evaluations in a row that found it
  };
  Ref baseline;    // weak-keyed set of the objects alive at the start
  int depth = 10;  // how deep the walk went
  int evaluations = 0;
  int potentialLeakCount = 0;
  std::vector<Item> leaks;
};

class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* lua() const { return L_; }
  detail::Core& core() const { return *core_; }

  Ref newTable();
  void setMetatable(const Ref& table, const Ref& meta);
  // table[key] = value (raw); value may be a Ref or anything Conv can push.
  template <class T>
  void setField(const Ref& table, std::string_view key, const T& value) {
    LUABIND_STACK_CHECK(L_, 0);
    table.push(L_);
    lua_pushlstring(L_, key.data(), key.size());
    detail::pushValue(L_, value);
    lua_rawset(L_, -3);
    lua_pop(L_, 1);
  }
  Ref globals() const;

  // Runs a text chunk (binary chunks are refused) under chunkName, with env as its _ENV when given.
  // Results are discarded. Throws Error on a syntax or run-time error.
  void run(std::string_view code, std::string_view chunkName, const Ref* env = nullptr);
  // Runs a chunk and converts its first result; nullopt when it returns nothing convertible.
  template <class T>
  std::optional<T> eval(std::string_view code, std::string_view chunkName = "=eval") {
    LUABIND_STACK_CHECK(L_, 0);
    runToStack(code, chunkName, nullptr, 1);
    std::optional<T> out = tryFetch<T>();
    lua_pop(L_, 1);
    return out;
  }

  // _G[name] = value through the normal assignment (a strict _G may refuse: throws Error).
  template <class T>
  void setGlobal(std::string_view name, const T& value) {
    LUABIND_STACK_CHECK(L_, 0);
    detail::pushValue(L_, value);
    setGlobalFromTop(name);
  }
  void setGlobal(std::string_view name, lua_CFunction f);
  // A typed native function as a global; C++ exceptions inside it become Lua errors.
  template <class F>
  void setGlobalFunction(std::string_view name, F f) {
    LUABIND_STACK_CHECK(L_, 0);
    detail::pushFunction(L_, core_->keep(std::string(name)), std::move(f));
    setGlobalFromTop(name);
  }
  template <class T>
  std::optional<T> getGlobal(std::string_view name) {
    LUABIND_STACK_CHECK(L_, 0);
    pushGlobal(name);
    std::optional<T> out = tryFetch<T>();
    lua_pop(L_, 1);
    return out;
  }
  Ref getGlobalRef(std::string_view name);
  // A global function as a typed callback; unset when the global is not a function.
  template <class Sig>
  Function<Sig> getFunction(std::string_view name) {
    return Function<Sig>(getGlobalRef(name));
  }

  // A module source: returns the chunk text for a `require` name, nullopt when it has none.
  using Loader = std::function<std::optional<std::string>(std::string_view name)>;
  // What a loader says of a module it lacks: the places it looked, one each ("no file 'x/a.lua'").
  using Misses = std::function<std::vector<std::string>(std::string_view name)>;
  // Adds the loader as a module source after package.preload and the loaders added before. The
  // first call removes the standard file and C searchers (package.path and cpath become empty,
  // package.loadlib goes), so modules come from package.preload and the loaders only.
  void addLoader(Loader loader, Misses misses = {});

  // A call from C++ into Lua (a chunk, a callback) that runs longer than `seconds` of wall time
  // gets the Lua error "script ran too long" in the running code; nested calls share the clock
  // of the outermost one. 0 (or a value that is not a positive number) turns it off. Coroutines
  // created afterwards inherit the hook.
  void setWatchdog(double seconds);
  double watchdog() const;
  // Starts the one thread that watches every state's clock now rather than at the first
  // setWatchdog (see RunClient: before the GL driver loads).
  static void startWatchdogThread();

  // Periodic maintenance: drops cached userdata of destroyed engine objects, then one GC step.
  void tick(int gcStepKb = 0);
  // Entries in the registry's array part (grows when references leak).
  int registrySize() const;

  LeakRecord startLeakCheck(int depth = 10);
  LeakRecord evaluateLeakCheck(const LeakRecord& previous);
  std::string renderLeakReport(const LeakRecord& record, int maxDepth) const;

 private:
  template <class T>
  std::optional<T> tryFetch() {
    if (lua_isnil(L_, -1)) return std::nullopt;
    try {
      return detail::fetch<T>(L_, -1);
    } catch (const detail::ArgError&) {
    } catch (const detail::ScriptError&) {
    }
    return std::nullopt;
  }
  void runToStack(std::string_view code, std::string_view chunkName, const Ref* env, int nresults);
  void setGlobalFromTop(std::string_view name);
  void pushGlobal(std::string_view name);

  lua_State* L_ = nullptr;
  std::unique_ptr<detail::Core> core_;
  bool loadersAdded_ = false;
};

}  // namespace luabind
