/*
 * Keeps Lua values alive through registry slots and frees the slots again. Each filled Ref shares
 * its state's Link, whose count decides who deletes it and whose L is null once the state is
 * closed.
 */
#include "luabind/Ref.h"

#include "luabind/StackGuard.h"

namespace luabind {

Ref Ref::fromStack(lua_State* L, int idx) {
  LUABIND_STACK_CHECK(L, 0);
  lua_pushvalue(L, idx);
  return pop(L);
}

Ref Ref::pop(lua_State* L) {
  Ref r;
  if (lua_isnoneornil(L, -1)) {
    lua_pop(L, 1);
    return r;
  }
  r.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  r.link_ = detail::core(L).link;
  ++r.link_->count;
  return r;
}

Ref& Ref::operator=(Ref&& other) noexcept {
  if (this != &other) {
    // Frees the held slot first, or overwriting ref_ would leak it.
    release();
    link_ = other.link_;
    ref_ = other.ref_;
    other.link_ = nullptr;
    other.ref_ = LUA_NOREF;
  }
  return *this;
}

Ref Ref::copy() const {
  if (!valid()) return {};
  lua_State* L = link_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  return pop(L);
}

void Ref::release() {
  if (!link_) return;
  if (link_->L && ref_ != LUA_NOREF) luaL_unref(link_->L, LUA_REGISTRYINDEX, ref_);
  // Runs even when the state is closed, so the last holder deletes the Link.
  if (--link_->count == 0) delete link_;
  link_ = nullptr;
  ref_ = LUA_NOREF;
}

int Ref::type() const {
  if (!valid()) return LUA_TNIL;
  int t = lua_rawgeti(link_->L, LUA_REGISTRYINDEX, ref_);
  lua_pop(link_->L, 1);
  return t;
}

}  // namespace luabind
