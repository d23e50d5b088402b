#pragma once
// How engine handles cross into Lua: a Ref pushes its object (nil once destroyed) and takes
// any object of its type.
#include "engine/Ref.h"
#include "luabind/Convert.h"

namespace luabind {

template <class T>
struct Conv<engine::Ref<T>> {
  using Stored = engine::Ref<T>;
  static constexpr bool optional = true;
  static Stored get(lua_State* L, int idx) { return Stored(Conv<T*>::get(L, idx)); }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return Conv<T*>::match(L, idx); }
  static int push(lua_State* L, const Stored& r) {
    T* p = r.get();
    if (!p) {
      lua_pushnil(L);
      return 1;
    }
    return Conv<T*>::push(L, p);
  }
  static std::string typeName(const detail::Core& c) { return Conv<T*>::typeName(c); }
};

}  // namespace luabind
