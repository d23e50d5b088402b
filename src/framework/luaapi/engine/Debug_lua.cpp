// Engine.Debug: log lines from scripts, straight to the engine log.
#include <lua.hpp>

#include <optional>
#include <string>

#include "engine/Log.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {
// An empty tag: it only gives beginClass a C++ type to register the static functions under, and no
// object of it is made here.
struct Debug {};
}  // namespace

// An absent argument differs from an explicit nil: for Debug.Log() the index lies past the last
// argument, and this returns "nil" without passing that index on. An explicit nil goes through
// luabind::displayText.
std::string DisplayText(luabind::Value v) {
  if (lua_isnone(v.L, v.index)) return "nil";
  return luabind::displayText(v);
}

void OpenDebugExports(luabind::State& state) {
  using engine::Log;
  using luabind::Value;
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.beginClass<Debug>("Debug")
      .doc("Log lines to the engine log")
      .function("Log", [](Value m) { Log::info(DisplayText(m)); })
      .doc("Writes an information line")
      .params({"message"})
      .function("LogWarning", [](Value m) { Log::warning(DisplayText(m)); })
      .doc("Writes a warning line")
      .params({"message"})
      .function("LogError", [](Value m) { Log::error(DisplayText(m)); })
      .doc("Writes an error line; it reaches __G__TRACKBACK__")
      .params({"message"})
      .function("LogException", [](Value m) { Log::exception(DisplayText(m), Log::stackTrace()); })
      .doc("Writes an exception line with the stack")
      .params({"message"})
      .function("Assert",
                [](Value condition, std::optional<Value> message) {
                  // Lua truth applies, so only false, nil or an absent condition gets past this
                  // line: Assert(0) and Assert("") return here without logging.
                  if (lua_toboolean(condition.L, condition.index)) return;
                  Log::assertion(message ? DisplayText(*message) : std::string("Assertion failed"));
                })
      .doc("Writes an assert line when the condition is false or nil")
      .params({"condition", "message"})
      .endClass();
}

}  // namespace vastmoor::exports
