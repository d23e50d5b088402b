#pragma once
// Debug check that a helper leaves the Lua stack as it promised (like Defold's DM_LUA_STACK_CHECK).

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace luabind {

class StackGuard {
 public:
#ifndef NDEBUG
  StackGuard(lua_State* L, int diff, const char* where)
      : L_(L), expected_(lua_gettop(L) + diff), where_(where), exceptions_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    // An exception in flight leaves the stack to whoever catches it.
    if (std::uncaught_exceptions() > exceptions_) return;
    if (lua_gettop(L_) != expected_) {
      std::fprintf(stderr, "luabind: unbalanced stack in %s: top %d, expected %d\n", where_, lua_gettop(L_), expected_);
      std::abort();
    }
  }

 private:
  lua_State* L_;
  int expected_;
  const char* where_;
  int exceptions_;
#else
  StackGuard(lua_State*, int, const char*) {}
#endif
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};

}  // namespace luabind

#define LUABIND_CONCAT_(a, b) a##b
#define LUABIND_CONCAT(a, b) LUABIND_CONCAT_(a, b)
// LUABIND_STACK_CHECK(L, diff): the enclosing scope leaves the stack `diff` slots higher than it found it.
#define LUABIND_STACK_CHECK(L, diff) ::luabind::StackGuard LUABIND_CONCAT(luabindGuard, __LINE__)(L, diff, __func__)
