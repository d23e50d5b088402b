#pragma once
// Internal state the binding keeps beside one lua_State: registered classes, the userdata layout,
// accessors and the export description. Not for direct use by bound code.

#include <lua.hpp>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "luabind/Heap.h"
#include "luabind/Watchdog.h"

namespace luabind::detail {

struct Core;

// Joins texts (sidesteps a GCC 12 -Wrestrict false positive on "literal" + std::string).
template <class... T>
std::string cat(const T&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

int nextTypeId();
// A dense id per C++ type, so a class lookup is one vector index.
template <class T>
struct TypeId {
  static inline const int value = nextTypeId();
};
template <class T>
int typeIdOf() {
  return TypeId<std::remove_cv_t<T>>::value;
}

// Names a type the way the export description shows it ("number", "Engine.Vector3", "string[]").
using TypeNameFn = std::string (*)(const Core&);

struct Signature {
  std::vector<TypeNameFn> params;
  std::vector<TypeNameFn> results;
  bool variadic = false;
};

enum class MemberKind {
  Function,
  Method,
  Constructor,
  Field,
  Property,
  StaticField,
  StaticProperty,
  Metamethod,
  Value
};

struct MemberDoc {
  MemberKind kind = MemberKind::Function;
  std::string name;
  std::vector<Signature> overloads;  // callables
  TypeNameFn valueType = nullptr;    // fields and properties
  bool readOnly = false;
  long long value = 0;  // enum constants
  std::string summary;
  std::vector<std::string> paramNames;
  // Names per overload, for sets whose positions mean different things; else paramNames.
  std::vector<std::vector<std::string>> overloadParamNames;
};

// A class, an enumeration, a namespace or the global scope, with what was registered in it.
struct ScopeDoc {
  enum class Kind { Globals, Namespace, Class, Enum };
  Kind kind = Kind::Globals;
  std::string name;       // "Vector3"
  std::string qualified;  // "Engine.Vector3"
  std::string space;      // "Engine", "" for globals
  std::string base;       // qualified name of the parent class
  std::string summary;
  std::deque<MemberDoc> members;
  MemberDoc& member(MemberKind kind, const std::string& name);

  ScopeDoc() = default;
  ScopeDoc(const ScopeDoc&) = delete;  // the index points into members
  ScopeDoc& operator=(const ScopeDoc&) = delete;

 private:
  // kind and name to member: classes and enumerations with hundreds of members register fast.
  std::unordered_map<std::string, MemberDoc*> index_;
};

enum class BoxKind : unsigned char {
  Inline,    // the object lives in the userdata (value types, objects Lua created)
  Heap,      // Lua owns a heap object (from std::unique_ptr)
  Borrowed,  // someone else owns it; never freed by Lua
  Handle,    // engine object; a weak token says whether it still exists
  Dead,      // handle whose object was destroyed and whose token was dropped
};

struct ClassInfo;

// Every userdata the binding makes starts with a Box.
struct Box {
  void* ptr;       // the object, as a pointer to cls's type
  ClassInfo* cls;  // the registered class of the object
  BoxKind kind;
};
struct HandleBox : Box {
  std::weak_ptr<void> token;
};

struct Accessor;

struct ClassInfo {
  int typeId = -1;
  std::string name;       // Lua name, used in messages
  std::string qualified;  // with its namespace
  ClassInfo* parent = nullptr;
  void* (*toParent)(void*) = nullptr;    // static_cast to the parent
  // For the host's own type registries: a checked cast from the parent (null when the object is
  // not of this class; unset for a parent that is not polymorphic) and a default-made heap
  // object (unset when the class has no public default constructor).
  void* (*fromParent)(void*) = nullptr;
  void* (*makeDefault)() = nullptr;
  bool byValue = false;                  // copied in and out (vectors, colours); otherwise references
  void (*destroy)(void*) = nullptr;      // ~T on inline storage; null when trivial
  void (*destroyHeap)(void*) = nullptr;  // delete of a heap object
  bool needsGc = false;
  int metaRef = LUA_NOREF;  // instance metatable
  const void* metaPtr = nullptr;
  int ownedMetaRef = LUA_NOREF;  // copy of the metatable with __gc, for heap boxes of trivial types
  int membersRef = LUA_NOREF;    // methods (functions) and accessors (light userdata) by name
  int classRef = LUA_NOREF;      // the class table scripts see
  int staticsRef = LUA_NOREF;    // static accessors by name
  bool ownAccessors = false;
  // Own accessors by the address of their interned name string: assignments skip a table lookup.
  std::vector<std::pair<const void*, Accessor*>> accessorByName;
  ScopeDoc* doc = nullptr;
  std::vector<ClassInfo*> children;
};

// Type-erased getter/setter of one field or property.
struct Accessor {
  using GetFn = int (*)(lua_State*, const Accessor&, void* obj);
  using SetFn = void (*)(lua_State*, const Accessor&, void* obj, int valueIndex);
  GetFn get = nullptr;
  SetFn set = nullptr;
  ClassInfo* owner = nullptr;  // null for static ones
  const char* name = "";       // "Vector3.x"
  virtual ~Accessor() = default;
};

struct Link {
  lua_State* L;
  int count;
};

struct Core {
  Heap heap;  // first: it outlives the state
  lua_State* L = nullptr;
  Link* link = nullptr;
  std::vector<ClassInfo*> classes;  // by type id
  std::deque<ClassInfo> classStore;
  std::unordered_map<const void*, ClassInfo*> byMeta;
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::unordered_map<int, std::string> enumNames;  // type id -> qualified enum name
  int cacheRef = LUA_NOREF;                        // weak-valued: object address -> userdata
  std::vector<std::unique_ptr<Accessor>> accessors;
  std::deque<std::string> names;  // stable texts referenced from closures
  std::deque<ScopeDoc> docs;
  std::map<std::string, ScopeDoc*> docIndex;
  std::string error;  // message waiting for lua_error once the C++ frame is gone
  Watchdog watchdog;

  ClassInfo* find(int id) const { return id >= 0 && id < static_cast<int>(classes.size()) ? classes[id] : nullptr; }
  ClassInfo* byMetatable(const void* mt) const {
    auto it = byMeta.find(mt);
    return it == byMeta.end() ? nullptr : it->second;
  }
  const char* keep(std::string text) { return names.emplace_back(std::move(text)).c_str(); }
  ScopeDoc& scopeDoc(ScopeDoc::Kind kind, const std::string& space, const std::string& name);
};

int boxGc(lua_State* L);

inline Core& core(lua_State* L) { return **static_cast<Core**>(lua_getextraspace(L)); }

// Marks one call from C++ into Lua; the outermost one starts the watchdog's clock, so nested
// callbacks of a looping script never extend its time.
class EntryScope {
 public:
  explicit EntryScope(lua_State* L) : w_(core(L).watchdog) {
    if (w_.depth++ == 0 && w_.limit != Watchdog::Clock::duration::zero()) w_.enter();
  }
  ~EntryScope() {
    if (--w_.depth == 0 && w_.registered) w_.leave();
  }
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;

 private:
  Watchdog& w_;
};

}  // namespace luabind::detail
