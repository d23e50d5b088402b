#pragma once
// Conversions between C++ values and the Lua stack, one Conv<T> per kind of type.
//
// Each Conv<T> has: get(L, idx) (the value to pass; throws detail::ArgError on a wrong type),
// match(L, idx) (strict Lua type test used to pick overloads), push(L, v) (returns the count
// pushed), typeName(core) (how the export description names the type) and `optional` (may be
// omitted at the end of a call). get() follows Lua's own coercions (numeric strings are numbers,
// numbers are strings); match() does not.

#include <lua.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "luabind/Core.h"
#include "luabind/Ref.h"

namespace luabind {

// A Lua value passed to a bound function, seen in place on the stack (valid during the call).
struct Value {
  lua_State* L = nullptr;
  int index = 0;
  int type() const { return lua_type(L, index); }
  bool isNil() const { return lua_isnoneornil(L, index); }
};

// The Lua value a method was called on (its `self`), for a method that must keep a reference
// to the script's object. Takes no argument of its own and is left out of the description.
struct CallSelf {
  lua_State* L = nullptr;
  int index = 1;
};

// The remaining arguments of a variadic bound function (the last parameter).
struct Args {
  lua_State* L = nullptr;
  int first = 1;
  int count = 0;
  int size() const { return count; }
  Value operator[](int i) const { return {L, first + i}; }
};

// What tostring makes of the value at idx. The conversion runs in protected mode, since a
// raising __tostring must not jump over C++ frames. `convert`, when not 0, is the stack index
// of the function to convert with instead of the standard one. On failure: nullopt, with the
// error value on top of the stack.
std::optional<std::string> displayText(lua_State* L, int idx, int convert = 0);
// The same inside a bound function: a failed conversion throws Error with its message.
std::string displayText(Value v);

// An engine object: its token expires when the object is destroyed.
template <class T>
concept HandleType = requires(const T& t) {
  { t.lifeToken() } -> std::same_as<std::weak_ptr<void>>;
};

// nil, or an engine object that was destroyed.
bool isNull(lua_State* L, int idx);
inline bool isNull(Value v) { return isNull(v.L, v.index); }

namespace detail {

struct ArgError {
  int index;
  std::string detail;  // "number expected, got string"
};
struct ScriptError {
  std::string message;
};

ArgError argError(lua_State* L, int idx, std::string_view expected);
std::string typeOf(lua_State* L, int idx);
[[noreturn]] void throwDestroyed(const ClassInfo* cls);
[[noreturn]] void throwUnregistered(const std::type_info& type);

void* toObjectSlow(lua_State* L, int idx, ClassInfo* want, bool allowNil);
bool isDerivedMeta(lua_State* L, const void* meta, const ClassInfo* want);

// Whether the value at idx is an object of want's class or of a class derived from it.
inline bool isA(lua_State* L, int idx, const ClassInfo* want) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  const void* mt = lua_topointer(L, -1);
  lua_pop(L, 1);
  return mt == want->metaPtr || isDerivedMeta(L, mt, want);
}

// The object at idx as a pointer to want's type; nil gives null when allowed.
// (Only C code, or the debug library, could give a light userdata one of our metatables.)
inline void* toObject(lua_State* L, int idx, ClassInfo* want, bool allowNil) {
  void* ud = lua_touserdata(L, idx);
  if (ud && lua_getmetatable(L, idx)) {
    const void* mt = lua_topointer(L, -1);
    lua_pop(L, 1);
    if (mt == want->metaPtr) {
      Box* b = static_cast<Box*>(ud);
      if (b->kind == BoxKind::Handle ? static_cast<HandleBox*>(b)->token.expired() : b->kind == BoxKind::Dead)
        throwDestroyed(b->cls);
      return b->ptr;
    }
  }
  return toObjectSlow(L, idx, want, allowNil);
}

template <class T>
ClassInfo* classOf(lua_State* L) {
  ClassInfo* c = core(L).find(typeIdOf<T>());
  if (!c) throwUnregistered(typeid(T));
  return c;
}

template <class T>
constexpr std::size_t inlineOffset() {
  static_assert(alignof(T) <= alignof(void*), "over-aligned types cannot be stored in a Lua userdata");
  return (sizeof(Box) + alignof(T) - 1) / alignof(T) * alignof(T);
}

// Pushes the cached userdata for key when it still stands for this object; returns whether it did.
bool pushCached(lua_State* L, const void* key, const ClassInfo* cls);
// Remembers the userdata on top of the stack as the one for key.
void cacheTop(lua_State* L, const void* key);
void pushHandleBox(lua_State* L, const void* key, void* obj, ClassInfo* cls, std::weak_ptr<void> token);
void pushBorrowedBox(lua_State* L, const void* key, void* obj, ClassInfo* cls);
void pushHeapBox(lua_State* L, void* obj, ClassInfo* cls);

// A new userdata owning a T built in place from args.
template <class T, class... A>
T* pushNew(lua_State* L, A&&... args) {
  static_assert(!HandleType<T>, "engine objects are created by the engine, not by Lua");
  ClassInfo* cls = classOf<T>(L);
  constexpr std::size_t off = inlineOffset<T>();
  void* ud = lua_newuserdatauv(L, off + sizeof(T), 0);
  T* obj;
  // Aggregates take braces: parenthesised aggregate initialisation is not in every compiler yet.
  if constexpr (std::is_constructible_v<T, A&&...>)
    obj = new (static_cast<char*>(ud) + off) T(std::forward<A>(args)...);
  else
    obj = new (static_cast<char*>(ud) + off) T{std::forward<A>(args)...};
  new (ud) Box{obj, cls, BoxKind::Inline};
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
  lua_setmetatable(L, -2);
  return obj;
}

template <class T>
std::pair<void*, ClassInfo*> dynamicClass(lua_State* L, T* p) {
  using U = std::remove_cv_t<T>;
  U* q = const_cast<U*>(p);
  if constexpr (std::is_polymorphic_v<U>) {
    if (typeid(*q) != typeid(U)) {
      Core& c = core(L);
      auto it = c.byType.find(std::type_index(typeid(*q)));
      if (it != c.byType.end()) return {dynamic_cast<void*>(q), it->second};
    }
  }
  return {q, classOf<U>(L)};
}

template <class T>
const void* identityKey(T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(p);
  else
    return p;
}

// An object someone else owns: engine objects become handles, others borrowed references.
template <class T>
int pushPointer(lua_State* L, T* p) {
  if (!p) {
    lua_pushnil(L);
    return 1;
  }
  auto [obj, cls] = dynamicClass(L, p);
  if constexpr (HandleType<std::remove_cv_t<T>>)
    pushHandleBox(L, identityKey(p), obj, cls, p->lifeToken());
  else
    pushBorrowedBox(L, identityKey(p), obj, cls);
  return 1;
}

template <class T>
int pushCopy(lua_State* L, T&& v) {
  using U = std::remove_cvref_t<T>;
  static_assert(std::is_constructible_v<U, T&&>, "this class cannot be copied into Lua; return a pointer");
  pushNew<U>(L, std::forward<T>(v));
  return 1;
}

}  // namespace detail

// Registered classes (the fallback for any class type).
template <class T>
struct Conv {
  static_assert(std::is_class_v<T>, "luabind has no conversion for this type");
  using Stored = T*;
  static constexpr bool optional = false;
  static constexpr bool byReference = true;  // the argument is the object in Lua, not a copy
  static T* get(lua_State* L, int idx) {
    return static_cast<T*>(detail::toObject(L, idx, detail::classOf<T>(L), false));
  }
  static T& pass(T* p) { return *p; }
  static bool match(lua_State* L, int idx) {
    detail::ClassInfo* c = detail::core(L).find(detail::typeIdOf<T>());
    return c && detail::isA(L, idx, c);
  }
  template <class V>
  static int push(lua_State* L, V&& v) {
    return detail::pushCopy(L, std::forward<V>(v));
  }
  static std::string typeName(const detail::Core& c) {
    const detail::ClassInfo* ci = c.find(detail::typeIdOf<T>());
    return ci ? ci->qualified : "userdata";
  }
};

template <class T>
requires std::is_class_v<std::remove_cv_t<T>>
struct Conv<T*> {
  using U = std::remove_cv_t<T>;
  using Stored = T*;
  static constexpr bool optional = true;
  static T* get(lua_State* L, int idx) {
    return static_cast<T*>(detail::toObject(L, idx, detail::classOf<U>(L), true));
  }
  static T* pass(T* p) { return p; }
  static bool match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Conv<U>::match(L, idx); }
  static int push(lua_State* L, T* p) { return detail::pushPointer(L, p); }
  static std::string typeName(const detail::Core& c) { return Conv<U>::typeName(c) + "?"; }
};

template <class T>
struct Conv<std::unique_ptr<T>> {
  static int push(lua_State* L, std::unique_ptr<T> p) {
    if (!p) {
      lua_pushnil(L);
      return 1;
    }
    auto [obj, cls] = detail::dynamicClass(L, p.get());
    detail::pushHeapBox(L, obj, cls);
    p.release();
    return 1;
  }
  static std::string typeName(const detail::Core& c) { return Conv<T>::typeName(c); }
};

template <>
struct Conv<bool> {
  using Stored = bool;
  static constexpr bool optional = false;
  static bool get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) throw detail::argError(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
  static bool pass(bool v) { return v; }
  static bool match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static int push(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
  }
  static std::string typeName(const detail::Core&) { return "boolean"; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T> struct Conv<T> {
  using Stored = T;
  static constexpr bool optional = false;
  static T get(lua_State* L, int idx) {
    int isnum = 0;
    lua_Integer v = lua_tointegerx(L, idx, &isnum);
    if (!isnum) {
      if (lua_isnumber(L, idx)) throw detail::ArgError{idx, "number has no integer representation"};
      throw detail::argError(L, idx, "number");
    }
    if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(v);
    } else {
      if (!std::in_range<T>(v)) throw detail::ArgError{idx, "integer out of range"};
      return static_cast<T>(v);
    }
  }
  static T pass(T v) { return v; }
  static bool match(lua_State* L, int idx) {
    int isnum = 0;
    if (lua_type(L, idx) == LUA_TNUMBER) lua_tointegerx(L, idx, &isnum);
    return isnum != 0;
  }
  static int push(lua_State* L, T v) {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
    return 1;
  }
  static std::string typeName(const detail::Core& c) {
    if constexpr (std::is_enum_v<T>) {
      auto it = c.enumNames.find(detail::typeIdOf<T>());
      if (it != c.enumNames.end()) return it->second;
    }
    return "integer";
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct Conv<T> {
  using Stored = T;
  static constexpr bool optional = false;
  static T get(lua_State* L, int idx) {
    int isnum = 0;
    lua_Number v = lua_tonumberx(L, idx, &isnum);
    if (!isnum) throw detail::argError(L, idx, "number");
    return static_cast<T>(v);
  }
  static T pass(T v) { return v; }
  static bool match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static int push(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
  }
  static std::string typeName(const detail::Core&) { return "number"; }
};

namespace detail {
struct StringConvBase {
  static constexpr bool optional = false;
  static std::string_view view(lua_State* L, int idx) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    if (!s) throw argError(L, idx, "string");
    return {s, n};
  }
  static bool match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static int push(lua_State* L, std::string_view v) {
    lua_pushlstring(L, v.data(), v.size());
    return 1;
  }
  static std::string typeName(const Core&) { return "string"; }
};
}  // namespace detail

template <>
struct Conv<std::string> : detail::StringConvBase {
  using Stored = std::string;
  static std::string get(lua_State* L, int idx) { return std::string(view(L, idx)); }
  static std::string& pass(std::string& s) { return s; }
};
template <>
struct Conv<std::string_view> : detail::StringConvBase {
  using Stored = std::string_view;
  static std::string_view get(lua_State* L, int idx) { return view(L, idx); }
  static std::string_view pass(std::string_view s) { return s; }
};
template <>
struct Conv<const char*> : detail::StringConvBase {
  using Stored = const char*;
  static const char* get(lua_State* L, int idx) { return view(L, idx).data(); }
  static const char* pass(const char* s) { return s; }
  static int push(lua_State* L, const char* s) {
    if (s)
      lua_pushstring(L, s);
    else
      lua_pushnil(L);
    return 1;
  }
};

// Bytes are Lua strings.
template <>
struct Conv<std::vector<std::uint8_t>> : detail::StringConvBase {
  using Stored = std::vector<std::uint8_t>;
  static Stored get(lua_State* L, int idx) {
    std::string_view v = view(L, idx);
    return Stored(v.begin(), v.end());
  }
  static Stored& pass(Stored& s) { return s; }
  static int push(lua_State* L, const Stored& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    return 1;
  }
};

template <>
struct Conv<lua_CFunction> {
  static int push(lua_State* L, lua_CFunction f) {
    lua_pushcfunction(L, f);
    return 1;
  }
  static std::string typeName(const detail::Core&) { return "function"; }
};

template <>
struct Conv<Ref> {
  using Stored = Ref;
  static constexpr bool optional = true;
  static Ref get(lua_State* L, int idx) { return Ref::fromStack(L, idx); }
  static Ref& pass(Ref& r) { return r; }
  static bool match(lua_State*, int) { return true; }
  static int push(lua_State* L, const Ref& r) {
    r.push(L);
    return 1;
  }
  static std::string typeName(const detail::Core&) { return "any"; }
};

template <>
struct Conv<Value> {
  using Stored = Value;
  static constexpr bool optional = true;
  static Value get(lua_State* L, int idx) { return {L, lua_absindex(L, idx)}; }
  static Value pass(Value v) { return v; }
  static bool match(lua_State*, int) { return true; }
  static int push(lua_State* L, Value v) {
    lua_pushvalue(L, v.index);
    return 1;
  }
  static std::string typeName(const detail::Core&) { return "any"; }
};

namespace detail {
// An element of a container argument, as a value.
template <class T>
T fetch(lua_State* L, int idx) {
  auto s = Conv<T>::get(L, idx);
  if constexpr (std::is_pointer_v<decltype(s)> && !std::is_pointer_v<T>)
    return T(*s);
  else
    return T(std::move(s));
}
template <class T>
int pushValue(lua_State* L, T&& v) {
  return Conv<std::remove_cvref_t<T>>::push(L, std::forward<T>(v));
}
ArgError elementError(int idx, const ArgError& inner, const std::string& where);
}  // namespace detail

template <class T>
struct Conv<std::vector<T>> {
  using Stored = std::vector<T>;
  static constexpr bool optional = false;
  static Stored get(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!lua_istable(L, idx)) throw detail::argError(L, idx, "table");
    Stored out;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    out.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      try {
        out.push_back(detail::fetch<T>(L, -1));
      } catch (const detail::ArgError& e) {
        throw detail::elementError(idx, e, detail::cat("[", std::to_string(i), "]"));
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return lua_istable(L, idx); }
  static int push(lua_State* L, const Stored& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 0;
    for (const auto& e : v) {
      detail::pushValue(L, e);
      lua_rawseti(L, -2, ++i);
    }
    return 1;
  }
  static std::string typeName(const detail::Core& c) { return Conv<T>::typeName(c) + "[]"; }
};

template <class M>
struct MapConv {
  using Stored = M;
  using T = typename M::mapped_type;
  static constexpr bool optional = false;
  static Stored get(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    if (!lua_istable(L, idx)) throw detail::argError(L, idx, "table");
    Stored out;
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      if (lua_type(L, -2) != LUA_TSTRING) throw detail::ArgError{idx, "table with string keys expected"};
      std::size_t n = 0;
      const char* k = lua_tolstring(L, -2, &n);
      try {
        out.emplace(std::string(k, n), detail::fetch<T>(L, -1));
      } catch (const detail::ArgError& e) {
        throw detail::elementError(idx, e, detail::cat(".", std::string(k, n)));
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return lua_istable(L, idx); }
  static int push(lua_State* L, const Stored& v) {
    lua_createtable(L, 0, static_cast<int>(v.size()));
    for (const auto& [k, e] : v) {
      lua_pushlstring(L, k.data(), k.size());
      detail::pushValue(L, e);
      lua_rawset(L, -3);
    }
    return 1;
  }
  static std::string typeName(const detail::Core& c) { return "table<string, " + Conv<T>::typeName(c) + ">"; }
};
template <class T>
struct Conv<std::map<std::string, T>> : MapConv<std::map<std::string, T>> {};
template <class T>
struct Conv<std::unordered_map<std::string, T>> : MapConv<std::unordered_map<std::string, T>> {};

template <class T>
struct Conv<std::optional<T>> {
  using Stored = std::optional<T>;
  static constexpr bool optional = true;
  static Stored get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return detail::fetch<T>(L, idx);
  }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Conv<T>::match(L, idx); }
  static int push(lua_State* L, const Stored& v) {
    if (!v) {
      lua_pushnil(L);
      return 1;
    }
    return detail::pushValue(L, *v);
  }
  static std::string typeName(const detail::Core& c) { return Conv<T>::typeName(c) + "?"; }
};

template <class... T>
struct Conv<std::tuple<T...>> {
  static int push(lua_State* L, const std::tuple<T...>& v) {
    return std::apply([L](const auto&... e) { return (0 + ... + detail::pushValue(L, e)); }, v);
  }
};

}  // namespace luabind
