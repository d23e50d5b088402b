// Leak check: a breadth-first walk from the globals and the registry that finds tables and
// functions which appeared since the check started and are still reachable.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "luabind/State.h"

namespace luabind {
namespace {

struct Found {
  std::string path;
  int type;
  int size;
  bool fresh;
};

// The queue is a Lua table on the stack, with paths_ and depths_ beside it: queue slot i + 1
// belongs to paths_[i]. Its strong references keep a queued object from being collected and its
// address reused during the walk, which visited_ relies on.
class Walker {
 public:
  Walker(lua_State* L, int depth, int baseline, const void* exclude) : L_(L), depth_(depth), baseline_(baseline) {
    // The baseline is not recorded in itself, so it would count as fresh if the walk reached it.
    visited_.insert(exclude);
  }

  // Walks everything reachable; when `into` is a table index, records every object there.
  std::vector<Found> run(int into) {
    lua_newtable(L_);
    queue_ = lua_gettop(L_);
    lua_pushglobaltable(L_);
    enqueue(-1, "_G", 0);
    lua_pop(L_, 1);
    lua_pushnil(L_);
    while (lua_next(L_, LUA_REGISTRYINDEX)) {
      enqueue(-1, "registry" + keyPath(-2), 1);
      lua_pop(L_, 1);
    }
    std::vector<Found> found;
    // The walk appends to paths_ while this loop runs, so the size is read again on each pass.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      lua_rawgeti(L_, queue_, static_cast<lua_Integer>(i + 1));
      int obj = lua_gettop(L_);
      if (into) {
        lua_pushvalue(L_, obj);
        lua_pushboolean(L_, 1);
        lua_rawset(L_, into);
      }
      bool fresh = false;
      if (baseline_) {
        lua_pushvalue(L_, obj);
        // No entry in the baseline means the start walk did not record this object.
        fresh = lua_rawget(L_, baseline_) == LUA_TNIL;
        lua_pop(L_, 1);
      }
      int type = lua_type(L_, obj);
      int size = 0;
      if (type == LUA_TTABLE) size = walkTable(obj, i);
      if (type == LUA_TFUNCTION) walkFunction(obj, i);
      if (lua_getmetatable(L_, obj)) {
        enqueue(-1, paths_[i] + "<metatable>", depths_[i] + 1);
        lua_pop(L_, 1);
      }
      if (fresh && type != LUA_TUSERDATA) found.push_back({paths_[i], type, size, true});
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    return found;
  }

 private:
  // lua_tostring is kept for string keys: on a number it would convert the key in place and
  // confuse the lua_next loop that is using it.
  std::string keyPath(int idx) {
    switch (lua_type(L_, idx)) {
      case LUA_TSTRING: return detail::cat(".", std::string(lua_tostring(L_, idx)));
      case LUA_TNUMBER:
        if (lua_isinteger(L_, idx)) return detail::cat("[", std::to_string(lua_tointeger(L_, idx)), "]");
        return detail::cat("[", std::to_string(lua_tonumber(L_, idx)), "]");
      case LUA_TBOOLEAN: return lua_toboolean(L_, idx) ? "[true]" : "[false]";
      default: return std::string("[") + luaL_typename(L_, idx) + "]";
    }
  }

  void enqueue(int idx, std::string path, int depth) {
    int t = lua_type(L_, idx);
    if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA) return;
    if (depth > depth_) return;
    // Marking on entry ends cycles and keeps the first path found: _G._G leads back to the globals
    // table and is dropped, so that table stays "_G".
    if (!visited_.insert(lua_topointer(L_, idx)).second) return;
    lua_pushvalue(L_, idx);
    lua_rawseti(L_, queue_, static_cast<lua_Integer>(paths_.size() + 1));
    paths_.push_back(std::move(path));
    depths_.push_back(depth);
  }

  // Weak references keep nothing alive, so that side of a table is not followed: mode "k" still
  // follows values, "kv" follows neither. The returned size counts weak entries too.
  int walkTable(int obj, std::size_t i) {
    bool weakKeys = false, weakValues = false;
    if (luaL_getmetafield(L_, obj, "__mode") != LUA_TNIL) {
      const char* mode = lua_tostring(L_, -1);
      weakKeys = mode && std::string(mode).find('k') != std::string::npos;
      weakValues = mode && std::string(mode).find('v') != std::string::npos;
      lua_pop(L_, 1);
    }
    int size = 0;
    lua_pushnil(L_);
    while (lua_next(L_, obj)) {
      ++size;
      if (!weakValues) enqueue(-1, paths_[i] + keyPath(-2), depths_[i] + 1);
      if (!weakKeys) enqueue(-2, paths_[i] + "<key>", depths_[i] + 1);
      lua_pop(L_, 1);
    }
    return size;
  }

  void walkFunction(int obj, std::size_t i) {
    for (int up = 1;; ++up) {
      const char* name = lua_getupvalue(L_, obj, up);
      if (!name) break;
      // Upvalues of C functions have an empty name, so their number stands in.
      enqueue(-1, paths_[i] + "<upvalue " + (*name ? name : std::to_string(up)) + ">", depths_[i] + 1);
      lua_pop(L_, 1);
    }
  }

  lua_State* L_;
  int depth_;
  int baseline_;
  int queue_ = 0;
  std::unordered_set<const void*> visited_;
  std::vector<std::string> paths_;
  std::vector<int> depths_;
};

// An object with a finalizer survives the cycle that finds it dead; the second one can free it and
// what it held.
void fullCollect(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT);
  lua_gc(L, LUA_GCCOLLECT);
}

}  // namespace

LeakRecord State::startLeakCheck(int depth) {
  LUABIND_STACK_CHECK(L_, 0);
  fullCollect(L_);
  lua_newtable(L_);
  lua_createtable(L_, 0, 1);
  // Weak keys let recorded objects die and their entries vanish, so a new table at a reused
  // address is still fresh.
  lua_pushstring(L_, "k");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  int baseline = lua_gettop(L_);
  Walker(L_, depth, 0, lua_topointer(L_, baseline)).run(baseline);
  LeakRecord r;
  r.baseline = Ref::pop(L_);
  r.depth = depth;
  return r;
}

LeakRecord State::evaluateLeakCheck(const LeakRecord& previous) {
  LUABIND_STACK_CHECK(L_, 0);
  LeakRecord r;
  r.depth = previous.depth;
  r.evaluations = previous.evaluations + 1;
  // Without a baseline the record comes back with no leaks, but with the evaluation counted.
  if (!previous.baseline.valid()) return r;
  fullCollect(L_);
  previous.baseline.push(L_);
  int baseline = lua_gettop(L_);
  std::vector<Found> found = Walker(L_, previous.depth, baseline, lua_topointer(L_, baseline)).run(0);
  lua_pop(L_, 1);
  for (const Found& f : found) {
    LeakRecord::Item item{f.path, f.type == LUA_TTABLE ? "table" : "function", f.size, 1};
    // Leaks are matched by path, not identity: a path seen 2 times before becomes 3, even if a new
    // table now sits there, and one absent from the previous record starts at 1.
    for (const auto& old : previous.leaks)
      if (old.path == f.path) item.seen = old.seen + 1;
    r.leaks.push_back(std::move(item));
  }
  // A path sorts before longer ones that begin with it, so the report shows a parent above its
  // children.
  std::sort(r.leaks.begin(), r.leaks.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  r.potentialLeakCount = static_cast<int>(r.leaks.size());
  // The next evaluation compares with the original start again, so a leak does not drop out just
  // because it was reported once.
  r.baseline = previous.baseline.copy();
  return r;
}

std::string State::renderLeakReport(const LeakRecord& record, int maxDepth) const {
  std::string out = detail::cat("Lua leak check, evaluation ", std::to_string(record.evaluations), ": ",
                                std::to_string(record.potentialLeakCount),
                                " potential leaks (tables and functions created since the check started, still "
                                "reachable)\n");
  int hidden = 0;
  for (const auto& item : record.leaks) {
    // Nest an item under the leaked items its path runs through.
    int level = 0;
    for (const auto& other : record.leaks) {
      const std::string& p = other.path;
      // The next character must open a new path step: _G.a is a parent of _G.a.b, but not of
      // _G.ab. With _G.a and _G.a.b both listed, _G.a.b[1] gets level 2 and a four-space indent.
      if (p.size() < item.path.size() && item.path.compare(0, p.size(), p) == 0 &&
          std::string(".[<").find(item.path[p.size()]) != std::string::npos)
        ++level;
    }
    // Levels start at 0, so a maxDepth of 1 prints the outermost items only.
    if (level >= maxDepth) {
      ++hidden;
      continue;
    }
    out += std::string(static_cast<std::size_t>(level) * 2, ' ') + item.type + " " + item.path;
    if (item.type == "table") out += detail::cat(" (", std::to_string(item.size), " entries)");
    if (item.seen > 1) out += detail::cat(" seen in ", std::to_string(item.seen), " evaluations");
    out += "\n";
  }
  if (hidden)
    out += detail::cat("... ", std::to_string(hidden), " more deeper than ", std::to_string(maxDepth), " levels\n");
  return out;
}

}  // namespace luabind
