/*
 * Pushes toolkit objects to Lua as handles of their most derived registered class and decides when
 * a script shares ownership. The handle itself has just a weak token. For an object with no
 * parent, other than the stage's root, a keeper userdata owning a shared pointer is tied to the
 * handle through a weak-keyed registry table, so it goes once the handle is collected.
 * ReleaseUiObject ends that hold early.
 */
#include "framework/luaapi/engine/UiConv.h"

#include <new>
#include <utility>

#include "luabind/Core.h"
#include "ui/Stage.h"

namespace vastmoor::exports {
namespace {

using luabind::detail::ClassInfo;

// Only the addresses of these two matter, as registry keys that cannot clash with other keys.
const char kKeepKey = 0;
const char kKeeperMetaKey = 0;

using Hold = std::shared_ptr<ui::GObject>;

int keeperGc(lua_State* L) {
  static_cast<Hold*>(lua_touserdata(L, 1))->~Hold();
  return 0;
}

// Weak-keyed: handle userdata -> keeper userdata holding the object.
void pushKeepTable(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kKeepKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kKeepKey);
}

// Keeps obj alive as long as the userdata on top of the stack lives.
void keep(lua_State* L, Hold obj) {
  pushKeepTable(L);
  lua_pushvalue(L, -2);
  // One keeper per handle is enough, so pushing the same handle again changes nothing.
  if (lua_rawget(L, -2) != LUA_TNIL) {
    lua_pop(L, 2);
    return;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, -2);
  new (lua_newuserdatauv(L, sizeof(Hold), 0)) Hold(std::move(obj));
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kKeeperMetaKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &keeperGc);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kKeeperMetaKey);
  }
  // Set after the Hold is constructed, so __gc cannot run on raw memory.
  lua_setmetatable(L, -2);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// The most derived registered toolkit class of obj, and obj as a pointer to it.
template <class T, class... Rest>
std::pair<void*, ClassInfo*> classOf(lua_State* L, ui::GObject* obj) {
  // Casts to a base succeed too, so derived classes must be listed first: with GTextField ahead of
  // GTextInput, an input would pass as a label.
  if (T* t = dynamic_cast<T*>(obj)) {
    if (ClassInfo* c = luabind::detail::core(L).find(luabind::detail::typeIdOf<T>())) return {t, c};
  }
  if constexpr (sizeof...(Rest) > 0)
    return classOf<Rest...>(L, obj);
  else
    return {obj, luabind::detail::classOf<ui::GObject>(L)};
}

}  // namespace

void PushUiObject(lua_State* L, ui::GObject* obj) {
  if (!obj) {
    lua_pushnil(L);
    return;
  }
  auto [ptr, cls] = classOf<ui::GButton, ui::GRoot, ui::GComponent, ui::GTextInput, ui::GTextField, ui::GLoader,
                            ui::GImage, ui::GGraph>(L, obj);
  std::weak_ptr<ui::GObject> token = obj->weak_from_this();
  // The cast to const void* gives the address of the whole object, whichever base obj points to.
  luabind::detail::pushHandleBox(L, dynamic_cast<const void*>(obj), ptr, cls, token);
  if (lua_isnil(L, -1) || obj->parent() || obj == ui::Stage::inst().root()) return;
  keep(L, token.lock());
}

void ReleaseUiObject(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  pushKeepTable(L);
  lua_pushvalue(L, idx);
  // Frees the object now if this was its last owner; the keeper's later __gc destroys an empty
  // pointer.
  if (lua_rawget(L, -2) == LUA_TUSERDATA) static_cast<Hold*>(lua_touserdata(L, -1))->reset();
  lua_pop(L, 1);
  lua_pushvalue(L, idx);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace vastmoor::exports
