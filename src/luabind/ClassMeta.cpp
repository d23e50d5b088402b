// Class tables and metatables: member lookup through the parent chain (cached on first hit),
// accessors for fields and properties, statics, construction by call, finalizers.

#include <string>

#include "luabind/Call.h"
#include "luabind/Core.h"
#include "luabind/Error.h"
#include "luabind/Module.h"
#include "luabind/StackGuard.h"

namespace luabind::detail {
namespace {

// Gives each registered class four registry-held tables: members, statics, the class table that
// scripts see, and the instance metatable. Light userdata in the members or statics tables marks
// an accessor; other member values are returned as they are. registerClass builds the tables and
// needs the parent registered first; addMember, addAccessor and setMetamethod then fill them. At
// run time the closures reach their ClassInfo through an upvalue, find an entry with lookup, and
// pass accessors on to callGetter or callSetter. setIndexMode must run again when a class gains
// its first instance accessor, because that changes how instances and derived classes are indexed.
ClassInfo* upvalueClass(lua_State* L, int i) { return static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(i))); }

// Checks the type first because lua_tostring would turn a number key into a string in place. Other
// keys show only their type, so key 5 is reported as '<number>'.
std::string keyText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) return lua_tostring(L, idx);
  return std::string("<") + luaL_typename(L, idx) + ">";
}

int callGetter(lua_State* L, const Accessor* a, bool isStatic) {
  int n = guarded(L, a->name, false, [&] {
    // Converts to the accessor's owner, not the object's own class, since the accessor may be
    // inherited. toObject throws on a destroyed object, so it has to run inside guarded.
    void* obj = isStatic ? nullptr : toObject(L, 1, a->owner, false);
    return a->get(L, *a, obj);
  });
  if (n < 0) raiseError(L);
  return n;
}

void callSetter(lua_State* L, const Accessor* a, bool isStatic) {
  if (!a->set) {
    // The message is stored in a statement of its own, so its temporary strings are destroyed
    // before raiseError leaves the function.
    setError(L, (detail::cat("'", std::string(a->name)) + "' is read-only").c_str());
    raiseError(L);
  }
  int n = guarded(L, a->name, false, [&] {
    void* obj = isStatic ? nullptr : toObject(L, 1, a->owner, false);
    try {
      a->set(L, *a, obj, 3);
    } catch (const ArgError& e) {
      // Index 3 is the assigned value. Its error is reworded with the property name, giving for
      // example "bad value for 'x' (number expected, got string)"; errors about other indexes pass
      // through unchanged.
      if (e.index != 3) throw;
      throw ScriptError{detail::cat("bad value for '", std::string(a->name)) + "' (" + e.detail + ")"};
    }
    return 0;
  });
  if (n < 0) raiseError(L);
}

// Looks key (at 2) up in cls's table `ref` and then its parents' tables; a hit from a parent is
// cached in cls's own table. Leaves the value (or nil) on top and returns its type.
int lookup(lua_State* L, ClassInfo* cls, int ClassInfo::*ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->*ref);
  lua_pushvalue(L, 2);
  int t = lua_rawget(L, -2);
  for (ClassInfo* p = cls->parent; t == LUA_TNIL && p; p = p->parent) {
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, p->*ref);
    lua_pushvalue(L, 2);
    t = lua_rawget(L, -2);
    lua_remove(L, -2);
    // The stack is now own table, value. Pushing key and value puts the own table at -4. With A
    // derived from B and B from C, a hit in C is cached in A only, not in B.
    if (t != LUA_TNIL) {
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
  }
  lua_remove(L, -2);
  return t;
}

// __index of instances whose class chain has accessors. Upvalues: members table, class.
int instanceIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 2);
  // The raw read of the class's own table is the fast path. A miss goes to lookup, whose caching
  // lets the next access to an inherited member end here.
  int t = lua_rawget(L, lua_upvalueindex(1));
  if (t == LUA_TNIL) {
    lua_pop(L, 1);
    t = lookup(L, upvalueClass(L, 2), &ClassInfo::membersRef);
  }
  if (t == LUA_TLIGHTUSERDATA) return callGetter(L, static_cast<Accessor*>(lua_touserdata(L, -1)), false);
  return 1;
}

// Upvalues: class, members table.
int instanceNewindex(lua_State* L) {
  // Compares string addresses to find the class's own accessors without a table read. Numbers and
  // booleans give a null pointer and skip the scan. Inherited accessors and long strings, which
  // Lua does not intern, are left to the table reads below.
  if (const void* key = lua_topointer(L, 2)) {
    for (const auto& [name, acc] : upvalueClass(L, 1)->accessorByName) {
      if (name == key) {
        callSetter(L, acc, false);
        return 0;
      }
    }
  }
  lua_pushvalue(L, 2);
  int t = lua_rawget(L, lua_upvalueindex(2));
  if (t == LUA_TLIGHTUSERDATA) {
    callSetter(L, static_cast<Accessor*>(lua_touserdata(L, -1)), false);
    return 0;
  }
  ClassInfo* cls = upvalueClass(L, 1);
  if (t == LUA_TNIL) {
    lua_pop(L, 1);
    t = lookup(L, cls, &ClassInfo::membersRef);
  }
  if (t == LUA_TLIGHTUSERDATA) {
    callSetter(L, static_cast<Accessor*>(lua_touserdata(L, -1)), false);
    return 0;
  }
  if (t == LUA_TNIL)
    setError(L, ("'" + cls->name + "' has no field '" + keyText(L, 2) + "'").c_str());
  else
    setError(L, ("cannot assign to method '" + cls->name + ":" + keyText(L, 2) + "'").c_str());
  raiseError(L);
}

// __index of a class table: static accessors, then the parents' statics.
int classIndex(lua_State* L) {
  lua_settop(L, 2);
  ClassInfo* cls = upvalueClass(L, 1);
  int t = lookup(L, cls, &ClassInfo::staticsRef);
  if (t == LUA_TLIGHTUSERDATA) return callGetter(L, static_cast<Accessor*>(lua_touserdata(L, -1)), true);
  lua_pop(L, 1);
  // Reached when no static accessor matched in the chain. lua_gettable honours the parent class
  // table's own __index, and a hit is stored raw in this class table, so later reads of that key
  // no longer call classIndex.
  for (ClassInfo* p = cls->parent; p; p = p->parent) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, p->classRef);
    lua_pushvalue(L, 2);
    if (lua_gettable(L, -2) != LUA_TNIL) {
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      lua_rawset(L, 1);
      return 1;
    }
    lua_pop(L, 2);
  }
  return 0;
}

int classNewindex(lua_State* L) {
  lua_settop(L, 3);
  ClassInfo* cls = upvalueClass(L, 1);
  // Static accessors are tested before the raw store; otherwise an assignment would create a plain
  // field that hides the property. lookup leaves one value on top, and popping it puts key and
  // value back in place for lua_rawset.
  if (lookup(L, cls, &ClassInfo::staticsRef) == LUA_TLIGHTUSERDATA) {
    callSetter(L, static_cast<Accessor*>(lua_touserdata(L, -1)), true);
    return 0;
  }
  // Scripts may extend a class table with their own functions.
  lua_pop(L, 1);
  lua_rawset(L, 1);
  return 0;
}

int classCall(lua_State* L) {
  ClassInfo* cls = upvalueClass(L, 1);
  if (lua_getfield(L, 1, "New") != LUA_TFUNCTION) {
    setError(L, ("'" + cls->name + "' has no constructor").c_str());
    raiseError(L);
  }
  // The class table arrives as argument 1 and is overwritten by the constructor. A call with a and
  // b turns the stack from class, a, b into New, a, b, and lua_call then gets 3 - 1 = 2 arguments.
  lua_replace(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int boxToString(lua_State* L) {
  auto* b = static_cast<Box*>(lua_touserdata(L, 1));
  ClassInfo* cls = upvalueClass(L, 1);
  // The isA test must pass before b's fields are read, since a script can hand any value to this
  // function. Objects of derived classes pass too, and print under their own class name.
  if (!b || !isA(L, 1, cls)) return luaL_error(L, "bad self to __tostring");
  if (isNull(L, 1))
    lua_pushfstring(L, "%s (destroyed)", b->cls->name.c_str());
  else
    lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
  return 1;
}

// Chooses between a plain table and instanceIndex as __index. One accessor anywhere in the chain
// forces the function, because a table lookup would hand the script the accessor's light userdata
// instead of its value.
void setIndexMode(lua_State* L, ClassInfo* cls) {
  LUABIND_STACK_CHECK(L, 0);
  bool table = true;
  for (ClassInfo* c = cls; c; c = c->parent) table = table && !c->ownAccessors;
  for (int ref : {cls->metaRef, cls->ownedMetaRef}) {
    if (ref == LUA_NOREF) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (table) {
      // Plain method lookups stay inside the VM: members table chained to the parent's.
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->membersRef);
    } else {
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->membersRef);
      lua_pushlightuserdata(L, cls);
      lua_pushcclosure(L, &instanceIndex, 2);
    }
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->membersRef);
  if (table && cls->parent) {
    lua_createtable(L, 0, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->parent->membersRef);
    lua_setfield(L, -2, "__index");
  } else {
    // In function mode the members table loses its metatable, because lookup walks the parents
    // itself with raw reads.
    lua_pushnil(L);
  }
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  // Derived classes inherit the accessors, so their mode is worked out again as well.
  for (ClassInfo* child : cls->children) setIndexMode(L, child);
}

int newRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

}  // namespace

// Reuses the table already stored under name, so repeated calls add to the same one. A value of
// another type is replaced by a new table.
Ref openTable(lua_State* L, const Ref& scope, const char* name) {
  LUABIND_STACK_CHECK(L, 0);
  scope.push(L);
  if (lua_getfield(L, -1, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name);
  }
  Ref r = Ref::pop(L);
  lua_pop(L, 1);
  return r;
}

ClassInfo* registerClass(lua_State* L, const Ref& scope, const std::string& space, const char* name,
                         const ClassSpec& desc) {
  LUABIND_STACK_CHECK(L, 0);
  Core& c = core(L);
  // Registering the same type again returns the first ClassInfo and ignores the other arguments.
  if (ClassInfo* existing = c.find(desc.typeId)) return existing;
  ClassInfo* parent = nullptr;
  if (desc.parentId >= 0) {
    parent = c.find(desc.parentId);
    if (!parent)
      throw Error(detail::cat("luabind: the base class of '", std::string(name)) + "' must be registered first");
  }
  // The address of ci goes into closures, the lookup maps and the parent's child list, so it must
  // stay valid while further classes are added.
  ClassInfo& ci = c.classStore.emplace_back();
  ci.typeId = desc.typeId;
  ci.name = name;
  ci.qualified = space.empty() ? name : space + "." + name;
  ci.parent = parent;
  ci.toParent = desc.toParent;
  ci.fromParent = desc.fromParent;
  ci.makeDefault = desc.makeDefault;
  ci.destroy = desc.destroy;
  ci.destroyHeap = desc.destroyHeap;
  ci.needsGc = desc.handle || desc.destroy != nullptr;
  // The type id is the index into classes, and gaps hold null. With 3 entries and id 5, the vector
  // grows to 6.
  if (static_cast<int>(c.classes.size()) <= desc.typeId) c.classes.resize(desc.typeId + 1, nullptr);
  c.classes[desc.typeId] = &ci;
  c.byType[desc.type] = &ci;
  ci.doc = &c.scopeDoc(ScopeDoc::Kind::Class, space, name);
  if (parent) {
    ci.doc->base = parent->qualified;
    parent->children.push_back(&ci);
  }

  lua_newtable(L);
  ci.membersRef = newRef(L);
  lua_newtable(L);
  ci.staticsRef = newRef(L);

  // The class table and its metatable.
  lua_newtable(L);
  lua_createtable(L, 0, 4);
  lua_pushlightuserdata(L, &ci);
  lua_pushcclosure(L, &classIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushlightuserdata(L, &ci);
  lua_pushcclosure(L, &classNewindex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, &ci);
  lua_pushcclosure(L, &classCall, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  ci.classRef = newRef(L);
  scope.push(L);
  lua_insert(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);

  // The instance metatable.
  lua_newtable(L);
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__name");
  lua_pushlightuserdata(L, &ci);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ci.membersRef);
  lua_pushcclosure(L, &instanceNewindex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, &ci);
  lua_pushcclosure(L, &boxToString, 1);
  lua_setfield(L, -2, "__tostring");
  // __gc has to be in the metatable before any object receives it, since Lua marks an object for
  // finalization when its metatable is set.
  if (ci.needsGc) {
    lua_pushcfunction(L, &boxGc);
    lua_setfield(L, -2, "__gc");
  }
  if (parent) {
    // Inherit the parent's operators.
    lua_rawgeti(L, LUA_REGISTRYINDEX, parent->metaRef);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      // The key's type is checked first because lua_tostring on a number key would change it in
      // place and confuse lua_next.
      std::string k = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
      bool own = k == "__index" || k == "__newindex" || k == "__name" || k == "__gc" || k == "__tostring";
      if (!own) {
        // The stack is metatable, parent metatable, key, value. Duplicating the key under the
        // value leaves one copy for lua_next, while lua_rawset stores the pair at -5, the new
        // metatable.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  // isA and toObject recognise objects by this address. The registry reference made below keeps
  // the metatable alive, so the address is not reused.
  ci.metaPtr = lua_topointer(L, -1);
  c.byMeta[ci.metaPtr] = &ci;
  ci.metaRef = newRef(L);
  // Instances get their __index here, which needs both membersRef and metaRef to be set.
  setIndexMode(L, &ci);
  return &ci;
}

void finishClass(lua_State* L, ClassInfo* cls) { setIndexMode(L, cls); }

// Expects the value on top of the stack and pops it. The insert moves the table below the value,
// as lua_setfield requires.
void addMember(lua_State* L, int tableRef, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_insert(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void addAccessor(lua_State* L, ClassInfo* cls, std::unique_ptr<Accessor> acc, const char* name, bool isStatic) {
  LUABIND_STACK_CHECK(L, 0);
  Core& c = core(L);
  lua_pushlightuserdata(L, acc.get());
  // The tables hold only the raw address, so Core takes ownership to keep the accessor alive. The
  // address was pushed first because acc is empty after the move.
  c.accessors.push_back(std::move(acc));
  if (isStatic) {
    addMember(L, cls->staticsRef, name);
    return;
  }
  lua_pushstring(L, name);
  const void* key = lua_topointer(L, -1);
  lua_pop(L, 1);
  // Short strings are interned, so a script's "x" is this very string while the key is alive.
  cls->accessorByName.emplace_back(key, static_cast<Accessor*>(lua_touserdata(L, -1)));
  addMember(L, cls->membersRef, name);
  // Only the first instance accessor changes the index mode; static ones return earlier because
  // instances do not use them.
  if (!cls->ownAccessors) {
    cls->ownAccessors = true;
    setIndexMode(L, cls);
  }
}

// Stores the value on top of the stack in both instance metatables, where they exist, then pops
// it. Derived classes are not visited: registerClass copies the operators that the parent has at
// that moment.
void setMetamethod(lua_State* L, ClassInfo* cls, const char* name) {
  for (int ref : {cls->ownedMetaRef, cls->metaRef}) {
    if (ref == LUA_NOREF) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Also true for an inherited operator, since registerClass copies those into the class's own
// metatable.
bool hasMetamethod(lua_State* L, ClassInfo* cls, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metaRef);
  bool has = lua_getfield(L, -1, name) != LUA_TNIL;
  lua_pop(L, 2);
  return has;
}

void keepOwner(lua_State* L, int ownerIndex) {
  if (lua_type(L, -1) != LUA_TUSERDATA) return;
  auto* b = static_cast<Box*>(lua_touserdata(L, -1));
  if (lua_getmetatable(L, -1)) {
    // The metatable must be one of ours before b->kind is read, because a foreign userdata is not
    // a Box.
    bool ours = core(L).byMetatable(lua_topointer(L, -1)) != nullptr;
    lua_pop(L, 1);
    // A borrowed box does not own its object, so its first user value holds the owner and stops
    // Lua from collecting it while the box is reachable. Boxes from pushNew have no user value
    // slot.
    if (ours && b->kind == BoxKind::Borrowed) {
      lua_pushvalue(L, ownerIndex);
      lua_setiuservalue(L, -2, 1);
    }
  }
}

}  // namespace luabind::detail
