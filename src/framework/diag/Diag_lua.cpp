/*
 * Publishes the log functions and the stored preferences to Lua through one luabind module.
 * OpenDiagLuaApi opens the module on the given state, passes it to OpenDiagComponentsLuaApi first
 * and then chains two class tables onto it. The preference functions are bound directly to the C++
 * statics, while the log functions go through lambdas that turn the Lua argument into text with
 * messageText.
 */
#include <lua.hpp>

#include "framework/diag/GameDebug.h"
#include "framework/diag/GamePlayerPrefs.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

// Any value logs as its text; nil logs the prefix alone.
std::string messageText(luabind::Value v) {
  // lua_isnoneornil is true for an index with no argument as well as for nil, so displayText is
  // reached only with an actual value.
  if (lua_isnoneornil(v.L, v.index)) return {};
  return luabind::displayText(v);
}

}  // namespace

void OpenDiagComponentsLuaApi(luabind::Module& m);

void OpenDiagLuaApi(luabind::State& state) {
  luabind::Module module(state);
  OpenDiagComponentsLuaApi(module);
  // In this chain doc and params follow the entry they describe, so keep them together when adding
  // or moving one. The log lambdas build their text before GameDebug::Log tests DEBUG, so a script
  // pays for the conversion even while information lines are off.
  module
      .beginClass<GameDebug>("GameDebug")
      .doc("Time-stamped log lines with an information switch")
      .staticField("DEBUG", &GameDebug::DEBUG)
      .doc("When false, GameDebug.Log writes nothing")
      .staticField("DEBUG_PATH", &GameDebug::DEBUG_PATH)
      .doc("When true, every Lua file and resource path resolution logs its answer")
      .function("Log", [](luabind::Value m) { GameDebug::Log(messageText(m)); })
      .doc("Writes an information line while DEBUG is on")
      .params({"message"})
      .function("LogWarning", [](luabind::Value m) { GameDebug::LogWarning(messageText(m)); })
      .doc("Writes a warning line")
      .params({"message"})
      .function("LogError", [](luabind::Value m) { GameDebug::LogError(messageText(m)); })
      .doc("Writes an error line; it reaches __G__TRACKBACK__")
      .params({"message"})
      .endClass()
      .beginClass<GamePlayerPrefs>("GamePlayerPrefs")
      .doc("Stored preferences: integers, floats and strings by key")
      .function("SetInt", &GamePlayerPrefs::SetInt)
      .doc("Stores an integer (Save makes it durable)")
      .params({"key", "value"})
      .function("GetInt", &GamePlayerPrefs::GetInt)
      .doc("The stored integer, or defaultValue")
      .params({"key", "defaultValue"})
      .function("SetString", &GamePlayerPrefs::SetString)
      .doc("Stores a string")
      .params({"key", "value"})
      .function("GetString", &GamePlayerPrefs::GetString)
      .doc("The stored string, or defaultValue")
      .params({"key", "defaultValue"})
      .function("SetFloat", &GamePlayerPrefs::SetFloat)
      .doc("Stores a float")
      .params({"key", "value"})
      .function("GetFloat", &GamePlayerPrefs::GetFloat)
      .doc("The stored float, or defaultValue")
      .params({"key", "defaultValue"})
      .function("DeleteAll", &GamePlayerPrefs::DeleteAll)
      .doc("Removes every key")
      .function("DeleteKey", &GamePlayerPrefs::DeleteKey)
      .doc("Removes one key")
      .params({"key"})
      .function("HasKey", &GamePlayerPrefs::HasKey)
      .doc("Whether the key exists")
      .params({"key"})
      .function("Save", &GamePlayerPrefs::Save)
      .doc("Writes pending changes to storage")
      .endClass();
}

}  // namespace vastmoor
