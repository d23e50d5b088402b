/*
 * Builds a Lua state, runs text chunks in it, reads and writes its globals, feeds `require` from
 * C++ sources and takes it down again. The constructor loads the libraries first and then swaps
 * some of their functions for wrappers, so that order matters. Chunks go through runToStack, which
 * leaves results on the stack for its caller to pop or convert. setGlobalFromTop and pushGlobal
 * reach globals through small C functions under lua_pcall, since a metamethod on the globals table
 * may raise. The Core object carries the allocator's heap, the watchdog, the object cache
 * reference and the link shared with references.
 */
#include "luabind/State.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace luabind {
namespace {

// The standard library's warning handling (warn() starts off; "@on" and "@off" switch it),
// which luaL_newstate would have installed.
void warnOff(void* ud, const char* message, int tocont);
void warnOn(void* ud, const char* message, int tocont);

// Returns true when the message was a control message and must not be printed. An unknown one such
// as "@foo" is swallowed too, while a message that comes in pieces is never taken as control, even
// if it starts with '@'.
bool warnControl(lua_State* L, const char* message, int tocont) {
  if (tocont || *message != '@') return false;
  if (std::strcmp(message + 1, "off") == 0)
    lua_setwarnf(L, warnOff, L);
  else if (std::strcmp(message + 1, "on") == 0)
    lua_setwarnf(L, warnOn, L);
  return true;
}

void warnOff(void* ud, const char* message, int tocont) { warnControl(static_cast<lua_State*>(ud), message, tocont); }

// Prints one piece and picks the handler for the next call by swapping the warning function:
// itself while pieces follow, warnOn after the last. So the "Lua warning: " prefix and the control
// check apply to the first piece only.
void warnContinue(void* ud, const char* message, int tocont) {
  auto* L = static_cast<lua_State*>(ud);
  std::fputs(message, stderr);
  if (tocont) {
    lua_setwarnf(L, warnContinue, L);
  } else {
    std::fputs("\n", stderr);
    lua_setwarnf(L, warnOn, L);
  }
}

void warnOn(void* ud, const char* message, int tocont) {
  if (warnControl(static_cast<lua_State*>(ud), message, tocont)) return;
  std::fputs("Lua warning: ", stderr);
  warnContinue(ud, message, tocont);
}

// Pops the error value and splits it at the traceback: "t:1: boom\nstack traceback:\n..." gives
// the message "t:1: boom" and a traceback starting at "stack traceback:". The prefix goes on the
// message alone.
Error errorFromTop(lua_State* L, const std::string& prefix) {
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  std::string full = s ? std::string(s, n) : std::string("(error object is not a string)");
  lua_pop(L, 1);
  std::string::size_type tb = full.find("\nstack traceback:");
  if (tb == std::string::npos) return Error(prefix + full);
  return Error(prefix + full.substr(0, tb), full.substr(tb + 1));
}

// Expects the name at index 1 and the value at index 2; lua_setglobal pops the value and may run a
// __newindex.
int setGlobalProtected(lua_State* L) {
  lua_settop(L, 2);
  lua_setglobal(L, lua_tostring(L, 1));
  return 0;
}

int getGlobalProtected(lua_State* L) {
  lua_getglobal(L, lua_tostring(L, 1));
  return 1;
}

// A module source and what it says of the modules it lacks.
struct Source {
  State::Loader load;
  State::Misses misses;
};

// Follows the searcher protocol of `require`: a chunk function plus an extra value when the module
// is found, or one string saying why it was not, which `require` adds to its own error text.
int searcher(lua_State* L) {
  auto* source = static_cast<Source*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::size_t len = 0;
  const char* name = luaL_checklstring(L, 1, &len);
  // The C++ strings and vectors live inside the lambda, so they are destroyed before raiseError
  // leaves this function. 1 means the source is on the stack, 0 the miss text, and a negative
  // result an error to raise.
  int found = detail::guarded(L, "require", false, [&]() -> int {
    std::optional<std::string> code = source->load(std::string_view(name, len));
    if (code) {
      lua_pushlstring(L, code->data(), code->size());
      return 1;
    }
    std::vector<std::string> places;
    if (source->misses) places = source->misses(std::string_view(name, len));
    std::string text;
    for (const auto& place : places) text += (text.empty() ? "" : "\n\t") + place;
    if (text.empty()) text = detail::cat("no module '", std::string_view(name, len), "' in the registered loader");
    lua_pushlstring(L, text.data(), text.size());
    return 0;
  });
  if (found < 0) detail::raiseError(L);
  if (found == 0) return 1;
  std::size_t n = 0;
  const char* code = lua_tolstring(L, -1, &n);
  const char* chunk = lua_pushfstring(L, "@%s", name);
  if (luaL_loadbufferx(L, code, n, chunk, "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from the registered loader:\n\t%s", name, lua_tostring(L, -1));
  lua_pushvalue(L, 1);
  return 2;
}

// load and loadfile with their mode forced to text; the other arguments pass as given (an
// explicit nil environment stays nil). Upvalue 1: the library's function.
template <int ModeArg>
int textOnly(lua_State* L) {
  // Pads with nil so that the mode slot exists: load(s) grows from one argument to three. It never
  // goes beyond the mode, because load treats an absent environment differently from a nil one.
  if (lua_gettop(L) < ModeArg) lua_settop(L, ModeArg);
  lua_pushliteral(L, "t");
  lua_replace(L, ModeArg);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// Index 1 still holds the file name, so the results are everything above it.
int dofileDone(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int textDofile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  // The continuation lets the chunk yield across this C call; after a resume Lua enters dofileDone
  // instead of returning here.
  lua_callk(L, 0, LUA_MULTRET, 0, dofileDone);
  return dofileDone(L, 0, 0);
}

// Binary chunks are unchecked code (a crafted one can crash the interpreter): every loader
// of the base library reads text only.
void refuseBinaryChunks(lua_State* L) {
  lua_getglobal(L, "load");
  lua_pushcclosure(L, textOnly<3>, 1);
  lua_setglobal(L, "load");
  lua_getglobal(L, "loadfile");
  lua_pushcclosure(L, textOnly<2>, 1);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, textDofile);
  lua_setglobal(L, "dofile");
}

}  // namespace

State::State() : core_(std::make_unique<detail::Core>()) {
  L_ = lua_newstate(&detail::Heap::alloc, &core_->heap);
  if (!L_) throw Error("luabind: cannot create a Lua state");
  // As luaL_newstate: a panic says what went unprotected, warnings start off.
  lua_atpanic(L_, [](lua_State* L) {
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg);
    return 0;
  });
  lua_setwarnf(L_, warnOff, L_);
  *static_cast<detail::Core**>(lua_getextraspace(L_)) = core_.get();
  core_->L = L_;
  // The count starts at 1 for the state's own share, which the destructor gives back.
  core_->link = new detail::Link{L_, 1};
  luaL_openlibs(L_);
  detail::trackCoroutines(L_);
  refuseBinaryChunks(L_);
  // object address -> userdata, so one C++ object is one userdata while Lua holds it
  lua_newtable(L_);
  // Weak values let the collector take a userdata that only this cache still refers to.
  lua_createtable(L_, 0, 1);
  lua_pushstring(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  core_->cacheRef = luaL_ref(L_, LUA_REGISTRYINDEX);
}

// The link can outlive the state: whoever brings its count to zero deletes it, and a null L tells
// the remaining holders that the state is gone.
State::~State() {
  core_->watchdog.set(L_, 0);  // no alarm may reach a closed state
  detail::Link* link = core_->link;
  // References released by finalizers during close have nothing left to release.
  link->L = nullptr;
  lua_close(L_);
  if (--link->count == 0) delete link;
}

Ref State::newTable() {
  lua_newtable(L_);
  return Ref::pop(L_);
}

void State::setMetatable(const Ref& table, const Ref& meta) {
  LUABIND_STACK_CHECK(L_, 0);
  table.push(L_);
  meta.push(L_);
  // A first value that is not a table, or a metatable that is neither table nor nil, leaves
  // everything unchanged without an error.
  if (lua_istable(L_, -2) && (lua_istable(L_, -1) || lua_isnil(L_, -1)))
    lua_setmetatable(L_, -2);
  else
    lua_pop(L_, 1);
  lua_pop(L_, 1);
}

Ref State::globals() const {
  lua_pushglobaltable(L_);
  return Ref::pop(L_);
}

// The handler sits at base + 1 beneath the chunk. Failure restores the stack to base before
// throwing; success removes the handler and leaves exactly nresults values.
void State::runToStack(std::string_view code, std::string_view chunkName, const Ref* env, int nresults) {
  const int base = lua_gettop(L_);
  lua_pushcfunction(L_, detail::tracebackHandler);
  std::string name(chunkName);
  if (luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
    Error e = errorFromTop(L_, "");
    lua_settop(L_, base);
    throw e;
  }
  if (env && env->valid()) {
    env->push(L_);
    // The first upvalue of a loaded main chunk is its _ENV. lua_setupvalue pops the value only
    // when it succeeds, hence the pop otherwise.
    if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
  }
  int status;
  {
    detail::EntryScope entry(L_);
    status = lua_pcall(L_, 0, nresults, base + 1);
  }
  if (status != LUA_OK) {
    Error e = errorFromTop(L_, "");
    lua_settop(L_, base);
    throw e;
  }
  lua_remove(L_, base + 1);
}

void State::run(std::string_view code, std::string_view chunkName, const Ref* env) {
  LUABIND_STACK_CHECK(L_, 0);
  runToStack(code, chunkName, env, 0);
}

void State::setGlobal(std::string_view name, lua_CFunction f) {
  LUABIND_STACK_CHECK(L_, 0);
  lua_pushcfunction(L_, f);
  setGlobalFromTop(name);
}

void State::setGlobalFromTop(std::string_view name) {
  lua_pushcfunction(L_, setGlobalProtected);
  // Takes the value already on top and reorders around it: value, function becomes function,
  // value, and after the name is pushed and inserted, function, name, value.
  lua_insert(L_, -2);
  lua_pushlstring(L_, name.data(), name.size());
  lua_insert(L_, -2);
  int status;
  {
    detail::EntryScope entry(L_);  // a __newindex of the globals may be Lua
    status = lua_pcall(L_, 2, 0, 0);
  }
  if (status != LUA_OK)
    throw errorFromTop(L_, detail::cat("setting the global '", std::string(name)) + "' failed: ");
}

// Always leaves one value: an error raised by the lookup is dropped and reads as nil.
void State::pushGlobal(std::string_view name) {
  lua_pushcfunction(L_, getGlobalProtected);
  lua_pushlstring(L_, name.data(), name.size());
  int status;
  {
    detail::EntryScope entry(L_);
    status = lua_pcall(L_, 1, 1, 0);
  }
  if (status != LUA_OK) {
    lua_pop(L_, 1);
    lua_pushnil(L_);
  }
}

Ref State::getGlobalRef(std::string_view name) {
  pushGlobal(name);
  return Ref::pop(L_);
}

void State::addLoader(Loader loader, Misses misses) {
  LUABIND_STACK_CHECK(L_, 0);
  lua_getglobal(L_, "package");
  if (lua_istable(L_, -1))
    lua_getfield(L_, -1, "searchers");
  else
    lua_pushnil(L_);
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 2);
    throw Error("luabind: package.searchers is missing");
  }
  if (!loadersAdded_) {
    // Only package.preload stays: the file searchers would run stray sources from the working
    // folder or the system, the C searchers native libraries.
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L_, -1)); i >= 2; --i) {
      lua_pushnil(L_);
      lua_rawseti(L_, -2, i);
    }
    lua_pushliteral(L_, "");
    lua_setfield(L_, -3, "path");
    lua_pushliteral(L_, "");
    lua_setfield(L_, -3, "cpath");
    lua_pushnil(L_);
    lua_setfield(L_, -3, "loadlib");
    loadersAdded_ = true;
  }
  detail::pushCallableData(L_, Source{std::move(loader), std::move(misses)});
  lua_pushcclosure(L_, searcher, 1);
  // With only the preload searcher left, the first loader lands at index 2 and the next at 3, so
  // they are asked in the order added.
  lua_rawseti(L_, -2, static_cast<lua_Integer>(lua_rawlen(L_, -2)) + 1);
  lua_pop(L_, 2);
}

void State::setWatchdog(double seconds) { core_->watchdog.set(L_, seconds); }

void State::startWatchdogThread() { detail::Watchdog::startThread(); }

double State::watchdog() const {
  return std::chrono::duration<double>(core_->watchdog.limit).count();
}

void State::tick(int gcStepKb) {
  {
    LUABIND_STACK_CHECK(L_, 0);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, core_->cacheRef);
    lua_pushnil(L_);
    // Setting an existing entry to nil is allowed during lua_next, whereas adding a key would not
    // be.
    while (lua_next(L_, -2)) {
      auto* b = static_cast<detail::HandleBox*>(lua_touserdata(L_, -1));
      lua_pop(L_, 1);
      if (b && b->kind == detail::BoxKind::Handle && b->token.expired()) {
        // Drop the token (its control block) and the cache entry; the userdata stays an error.
        b->token.reset();
        b->kind = detail::BoxKind::Dead;
        // lua_next needs the key afterwards, so a copy is used up: the stack is cache, key, key,
        // nil, which puts the cache at -4.
        lua_pushvalue(L_, -1);
        lua_pushnil(L_);
        lua_rawset(L_, -4);
      }
    }
    lua_pop(L_, 1);
  }
  detail::EntryScope entry(L_);  // finalizers may be Lua
  lua_gc(L_, LUA_GCSTEP, gcStepKb);
}

int State::registrySize() const { return static_cast<int>(lua_rawlen(L_, LUA_REGISTRYINDEX)); }

}  // namespace luabind
