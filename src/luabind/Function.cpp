/*
 * Turns a failed Lua call into one log entry: tracebackHandler runs while the failing stack still
 * exists and replaces the error object with text plus traceback, then callFailed logs that text
 * once lua_pcall has unwound.
 */
#include "luabind/Function.h"

#include <string>

namespace luabind::detail {

int tracebackHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 leaves the handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

void logNoStack() { logError("luabind: no stack space left to call a Lua callback"); }

bool callFailed(lua_State* L) {
  std::size_t n = 0;
  const char* msg = lua_tolstring(L, -1, &n);
  std::string text = "Lua error in callback: ";
  text.append(msg ? msg : "(no message)", msg ? n : 12);
  // Removes the message and, below it, the handler beginCall pushed; text already holds a copy.
  lua_pop(L, 2);
  logError(text);
  return false;
}

void logCallbackProblem(lua_State* L, const char* what, const std::string& detail) {
  std::string text = std::string("luabind: ") + what;
  if (!detail.empty()) text += " (" + detail + ")";
  luaL_traceback(L, L, text.c_str(), 0);
  std::size_t n = 0;
  const char* full = lua_tolstring(L, -1, &n);
  std::string copy(full, n);
  lua_pop(L, 1);
  logError(copy);
}

}  // namespace luabind::detail
