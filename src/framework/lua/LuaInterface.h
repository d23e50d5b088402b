#pragma once
// Owns the client's one Lua state: prepares it, runs chunks, starts the scripts' Main,
// forwards engine errors to the scripts' __G__TRACKBACK__ and ticks the binding's upkeep.
#include <memory>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "framework/boot/Singleton.h"
#include "luabind/Function.h"
#include "luabind/Ref.h"
#include "luabind/State.h"

namespace luabind {
class State;
}

namespace vastmoor {

class LuaInterface : public Singleton<LuaInterface> {
public:
  // Wall-clock seconds one call from the engine into Lua may run before the watchdog raises
  // "script ran too long" in it; 0: no watchdog. Read when the state is made; SetWatchdog
  // changes it later.
  static inline double WatchdogSeconds = 0;
  void SetWatchdog(double seconds);

  // Builds the script environment, installs the module loader and the print functions and
  // sets engine_version. Throws when a global cannot be set.
  void Init();
  // Runs chunk under the name "chunk", in the globals or in the script environment.
  // A syntax or run-time error is thrown as luabind::Error.
  void DoString(const std::string& chunk, bool isInGlobal);
  // require 'Main', then fetch __G__TRACKBACK__ and start forwarding errors to it.
  void StartMain();
  // Fetches __G__TRACKBACK__ only while none is held.
  void SetTracebackFunc();
  void LogMessageReceived(const std::string& condition, const std::string& stackTrace, engine::LogType type);
  // The upkeep tick, at most once per frame and about once per second of game time.
  void Update();
  // Releases the script environment; the state itself stays.
  void OnDestroy();
  void StartMemoryCheck();
  void MemoryLeakReport();
  // One more evaluation of the scripts' leak check (kept as its latest); null when the
  // scripts started none or the state is gone.
  const luabind::LeakRecord* EvaluateLeakCheck();

  // The state; null after OnDestroy.
  luabind::State* state() { return _luaEnv.get(); }
  bool hasTraceback() const { return static_cast<bool>(_tracebackFunc); }
  // Game time of the last upkeep tick.
  float lastTickTime() const { return _luaLastGCTime; }

  // A fresh state for tests.
  void ResetForTests();

private:
  friend class Singleton<LuaInterface>;
  LuaInterface();

  std::shared_ptr<luabind::State> _luaEnv;
  // OnDestroy lets go of the state without closing it.
  std::shared_ptr<luabind::State> _released;
  float _luaLastGCTime = 0;
  float _luaGCInterval = 1;
  luabind::Ref _scriptEnv;
  std::optional<luabind::LeakRecord> _mlcdata;
  luabind::Function<void(std::string)> _tracebackFunc;
  int _logSubscription = 0;
};

}  // namespace vastmoor
