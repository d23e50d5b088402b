// The non-template part of the conversions and calls: object lookup, the identity cache and the
// formatting of errors that are raised once the C++ frame is gone.

#include <atomic>
#include <cstdio>
#include <string>

#include "luabind/Call.h"
#include "luabind/Convert.h"
#include "luabind/Core.h"
#include "luabind/Error.h"
#include "luabind/StackGuard.h"

namespace luabind {
namespace detail {

// Ids count up from 0, which leaves -1 free to mean "no parent". The counter is atomic, so two
// threads never get the same id.
int nextTypeId() {
  static std::atomic<int> next{0};
  return next++;
}

// Finds or creates the entry for a kind and name. The kind is put in front of the name as one
// character, so a field and a method both called x get different keys. Callers keep the returned
// reference, and index_ keeps its address, so members must not move its elements when it grows.
MemberDoc& ScopeDoc::member(MemberKind k, const std::string& n) {
  std::string key(1, static_cast<char>('0' + static_cast<int>(k)));
  key += n;
  MemberDoc*& slot = index_[key];
  if (!slot) {
    slot = &members.emplace_back();
    slot->kind = k;
    slot->name = n;
  }
  return *slot;
}

// Returns the existing entry when the qualified name is known, so a namespace opened twice shares
// one: space "Engine" and name "Vector3" give "Engine.Vector3". The kind of an existing entry is
// not changed.
ScopeDoc& Core::scopeDoc(ScopeDoc::Kind kind, const std::string& space, const std::string& name) {
  std::string q = space.empty() ? name : space + "." + name;
  if (kind == ScopeDoc::Kind::Globals) q = "_G";
  auto it = docIndex.find(q);
  if (it != docIndex.end()) return *it->second;
  ScopeDoc& d = docs.emplace_back();
  d.kind = kind;
  d.name = name;
  d.qualified = q;
  d.space = space;
  docIndex[q] = &d;
  return d;
}

// Tries the most telling name first: the registered class, then a string __name from the
// metatable, then the plain Lua type.
std::string typeOf(lua_State* L, int idx) {
  if (lua_isnone(L, idx)) return "no value";
  if (lua_type(L, idx) == LUA_TUSERDATA && lua_getmetatable(L, idx)) {
    ClassInfo* c = core(L).byMetatable(lua_topointer(L, -1));
    lua_pop(L, 1);
    if (c) return c->name;
  }
  // On LUA_TNIL nothing was pushed, so the pop belongs inside the branch.
  int t = luaL_getmetafield(L, idx, "__name");
  if (t != LUA_TNIL) {
    std::string n = t == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    if (!n.empty()) return n;
  }
  return luaL_typename(L, idx);
}

ArgError argError(lua_State* L, int idx, std::string_view expected) {
  return ArgError{idx, std::string(expected) + " expected, got " + typeOf(L, idx)};
}

// Keeps the index of the outer argument and drops the inner one, so the message names the argument
// the caller wrote and adds where in it the bad element is.
ArgError elementError(int idx, const ArgError& inner, const std::string& where) {
  return ArgError{idx, inner.detail + " at " + where};
}

void throwDestroyed(const ClassInfo* cls) {
  throw ScriptError{detail::cat("attempt to use a destroyed ", cls ? cls->name : std::string("object"))};
}

void throwUnregistered(const std::type_info& type) {
  throw ScriptError{std::string("luabind: C++ type ") + type.name() + " is not registered"};
}

// The kind must be tested before the cast, since Heap and Borrowed boxes are allocated as a plain
// Box and have no token.
static bool isDead(const Box* b) {
  return b->kind == BoxKind::Dead || (b->kind == BoxKind::Handle && static_cast<const HandleBox*>(b)->token.expired());
}

// Treats the memory as a Box only if its metatable belongs to a registered class; userdata of
// other libraries gives null.
static Box* boxAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  ClassInfo* c = core(L).byMetatable(lua_topointer(L, -1));
  lua_pop(L, 1);
  return c ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

// Walks from the object's class up to the wanted one, converting the pointer at each step. For an
// object of class D with base B and B wanted, D does not match, toParent() turns the D pointer
// into a B pointer, and the next round returns it. A null pointer ends the walk and is reported as
// a wrong argument.
void* toObjectSlow(lua_State* L, int idx, ClassInfo* want, bool allowNil) {
  if (lua_isnoneornil(L, idx)) {
    if (allowNil) return nullptr;
    throw argError(L, idx, want->name);
  }
  if (Box* b = boxAt(L, idx)) {
    void* p = b->ptr;
    for (ClassInfo* c = b->cls; c && p; c = c->parent) {
      if (c == want) {
        // Checked only after the class matches, so a wrong type is reported as such even if the
        // object is also destroyed.
        if (isDead(b)) throwDestroyed(b->cls);
        return p;
      }
      p = c->toParent ? c->toParent(p) : nullptr;
    }
  }
  throw argError(L, idx, want->name);
}

// An unknown metatable gives a null class, so the loop does not run and the answer is false.
bool isDerivedMeta(lua_State* L, const void* meta, const ClassInfo* want) {
  for (const ClassInfo* c = core(L).byMetatable(meta); c; c = c->parent)
    if (c == want) return true;
  return false;
}

static void pushCache(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, core(L).cacheRef); }

// On a hit the box is left on the stack; on a miss the stack is as before. The class is compared
// too, because an object and its first member can share an address. Handle boxes are refused here,
// since they also need their token compared.
bool pushCached(lua_State* L, const void* key, const ClassInfo* cls) {
  pushCache(L);
  if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
    auto* b = static_cast<Box*>(lua_touserdata(L, -1));
    if (b->cls == cls && b->kind != BoxKind::Handle && b->kind != BoxKind::Dead) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 2);
  return false;
}

// Leaves the value where it is and replaces an earlier entry under the same key.
void cacheTop(lua_State* L, const void* key) {
  LUABIND_STACK_CHECK(L, 0);
  pushCache(L);
  lua_pushvalue(L, -2);
  lua_rawsetp(L, -2, key);
  lua_pop(L, 1);
}

void pushHandleBox(lua_State* L, const void* key, void* obj, ClassInfo* cls, std::weak_ptr<void> token) {
  LUABIND_STACK_CHECK(L, 1);
  // An object that is already gone becomes nil and not a box that fails on first use.
  if (token.expired()) {
    lua_pushnil(L);
    return;
  }
  pushCache(L);
  // Two tokens belong to the same object when neither orders before the other with owner_before.
  // That compares ownership and not addresses, and it still works on expired tokens.
  if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
    auto* b = static_cast<HandleBox*>(lua_touserdata(L, -1));
    // The same address may hold a new object: only the same token means the same object.
    if (b->kind == BoxKind::Handle && b->cls == cls && !b->token.owner_before(token) && !token.owner_before(b->token)) {
      lua_remove(L, -2);
      return;
    }
  }
  // Removes only the entry that did not fit; the cache table stays below for the store at the end.
  lua_pop(L, 1);
  auto* b = new (lua_newuserdatauv(L, sizeof(HandleBox), 0)) HandleBox();
  b->ptr = obj;
  b->cls = cls;
  b->kind = BoxKind::Handle;
  b->token = std::move(token);
  // The box is filled in before it gets its metatable, because from then on its finalizer may run.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  // The stack holds cache, box and a copy of the box, so -3 is the cache.
  lua_rawsetp(L, -3, key);
  lua_remove(L, -2);
}

void pushBorrowedBox(lua_State* L, const void* key, void* obj, ClassInfo* cls) {
  LUABIND_STACK_CHECK(L, 1);
  if (pushCached(L, key, cls)) {
    // The key and the object are separate arguments, so a cached box can hold another pointer; it
    // is then replaced by a new one.
    if (static_cast<Box*>(lua_touserdata(L, -1))->ptr == obj) return;
    lua_pop(L, 1);
  }
  new (lua_newuserdatauv(L, sizeof(Box), 1)) Box{obj, cls, BoxKind::Borrowed};
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
  lua_setmetatable(L, -2);
  cacheTop(L, key);
}

// The box takes ownership of obj: boxGc() later deletes it through destroyHeap.
void pushHeapBox(lua_State* L, void* obj, ClassInfo* cls) {
  LUABIND_STACK_CHECK(L, 1);
  new (lua_newuserdatauv(L, sizeof(Box), 0)) Box{obj, cls, BoxKind::Heap};
  if (!cls->needsGc) {
    // Built once per class, when its first heap object is pushed, and reused through ownedMetaRef.
    if (cls->ownedMetaRef == LUA_NOREF) {
      // A copy of the metatable with a finalizer, so trivial types keep a cheap one.
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
      lua_newtable(L);
      lua_pushnil(L);
      // lua_next needs the key again for its next step, so the key is duplicated and the copy
      // moved below the value. lua_rawset takes that pair and leaves the original key on top.
      while (lua_next(L, -3)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
      }
      lua_pushcfunction(L, &boxGc);
      // __gc has to be in the table before lua_setmetatable runs, or Lua does not mark the object
      // for finalization.
      lua_setfield(L, -2, "__gc");
      // The copy has its own address, so it is entered under the same class for lookups by
      // metatable.
      core(L).byMeta[lua_topointer(L, -1)] = cls;
      cls->ownedMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
      lua_pop(L, 1);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->ownedMetaRef);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
  }
  lua_setmetatable(L, -2);
  cacheTop(L, obj);
}

// Frees by ownership: Inline runs just the destructor because Lua owns the memory, Heap also
// deletes, and Borrowed leaves the object alone. Handle and Dead boxes both still hold a weak_ptr,
// which Lua would not destroy by itself.
int boxGc(lua_State* L) {
  auto* b = static_cast<Box*>(lua_touserdata(L, 1));
  if (!b) return 0;
  switch (b->kind) {
    case BoxKind::Inline:
      if (b->cls->destroy) b->cls->destroy(b->ptr);
      break;
    case BoxKind::Heap:
      if (b->cls->destroyHeap) b->cls->destroyHeap(b->ptr);
      break;
    case BoxKind::Handle:
    case BoxKind::Dead: static_cast<HandleBox*>(b)->token.~weak_ptr(); break;
    case BoxKind::Borrowed: break;
  }
  b->kind = BoxKind::Borrowed;  // a resurrected box must not free twice
  b->ptr = nullptr;
  return 0;
}

void setError(lua_State* L, const char* message) { core(L).error = message; }

// For methods self is Lua argument 1 and is not counted: index 3 is reported as "#2", and index 1
// as a bad self.
void setArgError(lua_State* L, const char* name, bool method, const ArgError& e) {
  std::string& out = core(L).error;
  if (method && e.index == 1) {
    out = detail::cat("calling '", std::string(name)) + "' on bad self (" + e.detail + ")";
    return;
  }
  int index = method ? e.index - 1 : e.index;
  out = cat("bad argument #", std::to_string(index), " to '", name, "' (", e.detail, ")");
}

// Takes the text from the core, so no local string is alive when lua_error jumps out and skips
// destructors. luaL_where puts the caller's position in front, or an empty string if there is
// none.
void raiseError(lua_State* L) {
  Core& c = core(L);
  luaL_where(L, 1);
  lua_pushlstring(L, c.error.data(), c.error.size());
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}

static std::string signatureText(const Core& c, const Signature& s) {
  std::string t = "(";
  for (std::size_t i = 0; i < s.params.size(); ++i) t += (i ? ", " : "") + s.params[i](c);
  if (s.variadic) t += s.params.empty() ? "..." : ", ...";
  return t + ")";
}

// Starts at 2 for methods to leave self out, so obj:M(1, "a") is listed as "(number, string)",
// followed by each signature that was tried.
std::string overloadError(lua_State* L, const char* name, bool method, const std::vector<Signature>& tried) {
  const Core& c = core(L);
  std::string got = "(";
  for (int i = method ? 2 : 1; i <= lua_gettop(L); ++i) got += (i > (method ? 2 : 1) ? ", " : "") + typeOf(L, i);
  got += ")";
  std::string msg = detail::cat("no overload of '", std::string(name)) + "' takes " + got + "; tried ";
  for (std::size_t i = 0; i < tried.size(); ++i) msg += (i ? ", " : "") + signatureText(c, tried[i]);
  return msg;
}

}  // namespace detail

// True for nil, a missing argument and a box whose object is destroyed. Other values, including
// foreign userdata, are not null.
bool isNull(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return true;
  detail::Box* b = detail::boxAt(L, idx);
  return b && detail::isDead(b);
}

// luaL_tolstring can raise an error, so it runs as a function of its own under lua_pcall.
static int tostringProtected(lua_State* L) {
  luaL_tolstring(L, 1, nullptr);
  return 1;
}

// convert is the stack index of a conversion function, or 0 for the standard one. On success the
// stack is unchanged; on failure the result is empty and one error value stays on top, which the
// caller must pop.
std::optional<std::string> displayText(lua_State* L, int idx, int convert) {
  // The pushes below would shift a relative index.
  idx = lua_absindex(L, idx);
  if (convert)
    lua_pushvalue(L, convert);
  else
    lua_pushcfunction(L, tostringProtected);
  lua_pushvalue(L, idx);
  int status;
  {
    detail::EntryScope entry(L);  // a __tostring may be Lua
    status = lua_pcall(L, 1, 1, 0);
  }
  if (status != LUA_OK) return std::nullopt;
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  if (!s) {
    lua_pop(L, 1);
    lua_pushliteral(L, "'tostring' must return a string");
    return std::nullopt;
  }
  std::string out(s, n);
  lua_pop(L, 1);
  return out;
}

std::string displayText(Value v) {
  if (auto text = displayText(v.L, v.index)) return *std::move(text);
  // The message is copied before the pop, since Lua may collect the string afterwards.
  std::string msg = lua_isstring(v.L, -1) ? lua_tostring(v.L, -1) : "error in __tostring";
  lua_pop(v.L, 1);
  throw Error(msg);
}

}  // namespace luabind
