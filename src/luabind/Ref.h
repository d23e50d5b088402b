#pragma once
// A registry reference to one Lua value (usually a table or a function), released explicitly or on
// destruction. Move-only; copy() makes a second, independent reference. A Ref that outlives its
// State is inert.

#include <lua.hpp>

#include "luabind/Core.h"

namespace luabind {

class Ref {
 public:
  Ref() = default;
  // References the value at idx; nil or none gives an empty Ref.
  static Ref fromStack(lua_State* L, int idx);
  // Takes the value on top of the stack, popping it.
  static Ref pop(lua_State* L);

  Ref(Ref&& other) noexcept : link_(other.link_), ref_(other.ref_) {
    other.link_ = nullptr;
    other.ref_ = LUA_NOREF;
  }
  Ref& operator=(Ref&& other) noexcept;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { release(); }

  Ref copy() const;
  void release();
  // True while it holds a value and its State is open.
  bool valid() const { return link_ && link_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
  explicit operator bool() const { return valid(); }
  // Pushes the value (nil when empty) onto L, a thread of the same state.
  void push(lua_State* L) const {
    if (valid())
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    else
      lua_pushnil(L);
  }
  int type() const;  // LUA_T*; LUA_TNIL when empty
  lua_State* state() const { return link_ ? link_->L : nullptr; }
  int id() const { return ref_; }

 private:
  detail::Link* link_ = nullptr;
  int ref_ = LUA_NOREF;
};

}  // namespace luabind
