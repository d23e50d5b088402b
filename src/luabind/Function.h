#pragma once
// A Lua function held as a typed C++ callback. An empty Function (nil in Lua) is unset: calling it
// does nothing and returns an empty result. A Lua error inside the call is caught with a traceback,
// logged through logError and never unwinds through C++.

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "luabind/Convert.h"
#include "luabind/Log.h"
#include "luabind/Ref.h"

namespace luabind {

namespace detail {
int tracebackHandler(lua_State* L);
void logNoStack();
// Pushes the traceback handler and the function; false (nothing pushed) when there is no room.
inline bool beginCall(lua_State* L, const Ref& fn, int nargs) {
  if (!lua_checkstack(L, nargs + 4)) {
    logNoStack();
    return false;
  }
  lua_pushcfunction(L, tracebackHandler);
  fn.push(L);
  return true;
}
// Calls the function under the handler at `handler` (a relative index) with nargs arguments; on a
// Lua error logs it, pops the handler too and returns false.
bool callFailed(lua_State* L);
inline bool finishCall(lua_State* L, int handler, int nargs, int nresults) {
  int status;
  {
    // The error is logged after the scope: the scripts' error handler gets a fresh clock.
    EntryScope entry(L);
    status = lua_pcall(L, nargs, nresults, handler);
  }
  return status == LUA_OK || callFailed(L);
}
void logCallbackProblem(lua_State* L, const char* what, const std::string& detail);

// Arguments whose push cannot throw.
template <class A>
constexpr bool plainPush =
    std::is_arithmetic_v<std::remove_cvref_t<A>> || std::is_enum_v<std::remove_cvref_t<A>> ||
    std::is_same_v<std::remove_cvref_t<A>, std::string> || std::is_same_v<std::remove_cvref_t<A>, std::string_view> ||
    std::is_same_v<std::remove_cvref_t<A>, const char*>;

template <class R>
struct CallResult {
  using type = std::optional<R>;
};
template <>
struct CallResult<void> {
  using type = void;
};
}  // namespace detail

template <class Sig>
class Function;

template <class R, class... A>
class Function<R(A...)> {
 public:
  using Result = typename detail::CallResult<R>::type;

  Function() = default;
  // ref must hold a function (anything else leaves the Function unset).
  explicit Function(Ref ref) {
    if (ref.type() == LUA_TFUNCTION) ref_ = std::make_shared<Ref>(std::move(ref));
  }

  explicit operator bool() const { return ref_ && ref_->valid(); }
  void reset() { ref_.reset(); }
  const Ref* ref() const { return ref_.get(); }

  Result operator()(A... args) const {
    if (!*this) return Result();
    lua_State* L = ref_->state();
    if (!detail::beginCall(L, *ref_, static_cast<int>(sizeof...(A)) * 2)) return Result();
    int nargs = 0;
    if constexpr ((detail::plainPush<A> && ...)) {
      nargs = (0 + ... + detail::pushValue(L, args));
    } else {
      const int base = lua_gettop(L) - 2;
      try {
        nargs = (0 + ... + detail::pushValue(L, args));
      } catch (...) {
        lua_settop(L, base);
        detail::logCallbackProblem(L, "could not pass the arguments of a callback", "");
        return Result();
      }
    }
    constexpr int nres = std::is_void_v<R> ? 0 : 1;
    if (!detail::finishCall(L, -(nargs + 2), nargs, nres)) return Result();
    if constexpr (std::is_void_v<R>) {
      lua_pop(L, 1);
    } else {
      std::optional<R> out;
      try {
        out = detail::fetch<R>(L, -1);
      } catch (const detail::ArgError& e) {
        detail::logCallbackProblem(L, "callback returned a bad value", e.detail);
      } catch (...) {
        detail::logCallbackProblem(L, "callback returned a bad value", "");
      }
      lua_pop(L, 2);
      return out;
    }
  }

 private:
  std::shared_ptr<Ref> ref_;
};

namespace detail {
template <class R, class... A>
std::string functionTypeName(const Core& c) {
  std::string s = "fun(";
  [[maybe_unused]] int i = 0;
  [[maybe_unused]] auto add = [&](std::string type) {
    ++i;
    s += (i > 1 ? ", a" : "a") + std::to_string(i) + ": " + type;
  };
  (add(Conv<std::remove_cvref_t<A>>::typeName(c)), ...);
  s += ")";
  if constexpr (!std::is_void_v<R>) s += ": " + Conv<std::remove_cvref_t<R>>::typeName(c);
  return s;
}
}  // namespace detail

template <class R, class... A>
struct Conv<Function<R(A...)>> {
  using Stored = Function<R(A...)>;
  static constexpr bool optional = true;
  static Stored get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return {};
    if (t != LUA_TFUNCTION) throw detail::argError(L, idx, "function");
    return Stored(Ref::fromStack(L, idx));
  }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_isfunction(L, idx); }
  static int push(lua_State* L, const Stored& f) {
    if (f.ref())
      f.ref()->push(L);
    else
      lua_pushnil(L);
    return 1;
  }
  static std::string typeName(const detail::Core& c) { return detail::functionTypeName<R, A...>(c) + "?"; }
};

}  // namespace luabind
