// The binding's call paths beside hand-written lua_CFunctions doing the same work with their
// metatable cached in an upvalue. Each case runs a Lua loop of kCalls calls in one chunk.
// Last lines: `ratio <case> <binding time / hand-written time>`, the median of interleaved rounds.

#include <benchmark/benchmark.h>

#include "BenchUtil.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "luabind/luabind.h"

namespace {

// Total of the allocations made through the operator new below. reportAllocations takes the
// difference across a run; it is atomic because operator new may be called from any thread.
std::atomic<long> gNews{0};

}  // namespace

// malloc(0) may return null, which would look like running out of memory, so an empty request asks
// for one byte. The default array new forwards here and is counted too.
void* operator new(std::size_t n) {
  ++gNews;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms use std::free because the block came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Calls in one benchmark iteration, and the divisor that turns allocation totals into a per-call
// figure.
constexpr int kCalls = 100000;

struct Vec2 {
  float x = 0, y = 0;
  Vec2() = default;
  Vec2(float a, float b) : x(a), y(b) {}
  static Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
};

class Thing {
 public:
  // The token expires when life_ is released, so a holder can test for a destroyed Thing without
  // touching it. A copied Thing would share life_ and keep the token alive.
  std::weak_ptr<void> lifeToken() const { return life_; }
  float x = 1, y = 2, z = 3;

 private:
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

struct Mover {
  float x = 0, y = 0;
  void Move(float dx, float dy) {
    x += dx;
    y += dy;
  }
  // Leaves y untouched. Lua sees Set1 and Set2 under the single name Set, and the argument count
  // tells them apart.
  void Set1(float a) { x = a; }
  void Set2(float a, float b) {
    x = a;
    y = b;
  }
};

struct Particle {
  float x = 0, y = 0;
};

struct FunctionUtil {
  // The three reference parameters are outputs: the Lua loop calls f(t) and receives x, y and z as
  // results.
  static void GetPosition(Thing* t, float& x, float& y, float& z) {
    x = t->x;
    y = t->y;
    z = t->z;
  }
};

// ---- hand-written side ----

struct HThing {
  // Not owned. The token beside it must be checked before this pointer is followed.
  Thing* p;
  std::weak_ptr<void> token;
};

// Compares metatables by identity with the one in the closure's upvalue, so no lookup by name is
// needed. The stack is level on both exits, as lua_getmetatable pushes nothing when it fails.
bool selfIs(lua_State* L, int idx, int mtUpvalue) {
  if (!lua_getmetatable(L, idx)) return false;
  bool ok = lua_rawequal(L, -1, lua_upvalueindex(mtUpvalue));
  lua_pop(L, 1);
  return ok;
}

int hGetPosition(lua_State* L) {
  auto* u = static_cast<HThing*>(lua_touserdata(L, 1));
  // lua_touserdata gives null for a number or a table, so that test comes before the metatable
  // check. luaL_typeerror raises a Lua error and does not come back.
  if (!u || !selfIs(L, 1, 1)) return luaL_typeerror(L, 1, "Thing");
  // Must come before u->p is read, since the pointer dangles once the Thing is gone.
  if (u->token.expired()) return luaL_error(L, "attempt to use a destroyed Thing");
  lua_pushnumber(L, u->p->x);
  lua_pushnumber(L, u->p->y);
  lua_pushnumber(L, u->p->z);
  return 3;
}

// Lua frees the userdata block but knows nothing of C++ destructors. Without this call the
// weak_ptr would never give up its share of the control block.
int hThingGc(lua_State* L) {
  static_cast<HThing*>(lua_touserdata(L, 1))->~HThing();
  return 0;
}

// The userdata holds only a pointer to a Mover, hence the double pointer. The return is reached
// only with a matching userdata, because luaL_typeerror leaves by raising an error.
Mover* checkMover(lua_State* L) {
  auto* u = static_cast<Mover**>(lua_touserdata(L, 1));
  if (!u || !selfIs(L, 1, 1)) luaL_typeerror(L, 1, "Mover");
  return *u;
}

int hMove(lua_State* L) {
  Mover* m = checkMover(L);
  float a = static_cast<float>(luaL_checknumber(L, 2));
  float b = static_cast<float>(luaL_checknumber(L, 3));
  m->Move(a, b);
  return 0;
}

// Picks the overload by argument count, then by type. The count includes self, so m:Set(1.5, 2.5)
// has n == 3 and reaches Set2. The type test is strict: the string "1.5" matches no overload here,
// whereas hMove would convert it.
int hSet(lua_State* L) {
  Mover* m = checkMover(L);
  int n = lua_gettop(L);
  if (n == 2 && lua_type(L, 2) == LUA_TNUMBER) {
    m->Set1(static_cast<float>(lua_tonumber(L, 2)));
    return 0;
  }
  if (n == 3 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER) {
    m->Set2(static_cast<float>(lua_tonumber(L, 2)), static_cast<float>(lua_tonumber(L, 3)));
    return 0;
  }
  return luaL_error(L, "no overload of 'Mover:Set' matches");
}

// __index / __newindex of the hand-written Particle: upvalues metatable, methods.
int hParticleIndex(lua_State* L) {
  // lua_rawget replaces the key on top with the value found, so it works on a copy and the
  // original key stays at index 2 for the field tests.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  auto* u = static_cast<Particle**>(lua_touserdata(L, 1));
  if (!u || !selfIs(L, 1, 1)) return luaL_typeerror(L, 1, "Particle");
  // Null when the key is neither a string nor a number, which is why each strcmp is guarded by k.
  const char* k = lua_tostring(L, 2);
  if (k && std::strcmp(k, "x") == 0) {
    lua_pushnumber(L, (*u)->x);
    return 1;
  }
  if (k && std::strcmp(k, "y") == 0) {
    lua_pushnumber(L, (*u)->y);
    return 1;
  }
  // No results means the Lua expression reads nil. Writing an unknown key, by contrast, raises an
  // error in hParticleNewindex.
  return 0;
}

int hParticleNewindex(lua_State* L) {
  auto* u = static_cast<Particle**>(lua_touserdata(L, 1));
  if (!u || !selfIs(L, 1, 1)) return luaL_typeerror(L, 1, "Particle");
  const char* k = lua_tostring(L, 2);
  // Converted before the key is examined, so a value that is not a number raises an error even for
  // an unknown field.
  float v = static_cast<float>(luaL_checknumber(L, 3));
  if (k && std::strcmp(k, "x") == 0) {
    (*u)->x = v;
    return 0;
  }
  if (k && std::strcmp(k, "y") == 0) {
    (*u)->y = v;
    return 0;
  }
  return luaL_error(L, "no field");
}

// One metatable upvalue serves to check both operands and to tag the result. With (1, 2), (3, 4)
// and t = 0.5, Lerp gives 1 + 2 * 0.5 = 2 and 2 + 2 * 0.5 = 3.
int hLerp(lua_State* L) {
  auto* a = static_cast<Vec2*>(lua_touserdata(L, 1));
  if (!a || !selfIs(L, 1, 1)) return luaL_typeerror(L, 1, "Vec2");
  auto* b = static_cast<Vec2*>(lua_touserdata(L, 2));
  if (!b || !selfIs(L, 2, 1)) return luaL_typeerror(L, 2, "Vec2");
  float t = static_cast<float>(luaL_checknumber(L, 3));
  Vec2 r = Vec2::Lerp(*a, *b, t);
  // The result is built straight into memory owned by Lua, at the cost of one userdata per call.
  // It needs the metatable set below, or selfIs would reject it as an argument later.
  new (lua_newuserdatauv(L, sizeof(Vec2), 0)) Vec2(r);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

// Creates a metatable, leaves it on the stack.
void newMeta(lua_State* L) { lua_newtable(L); }

// Leaves the stack as it found it: the closure consumes the copied metatable, and lua_setglobal
// consumes the closure.
void setClosureWithMeta(lua_State* L, int meta, lua_CFunction f, const char* globalName) {
  lua_pushvalue(L, meta);
  lua_pushcclosure(L, f, 1);
  lua_setglobal(L, globalName);
}

// The state is declared first and so destroyed last, while callback and chunks go earlier with it
// still open. The hand-written userdata point into the members, so a Bench must stay at one
// address.
struct Bench {
  luabind::State s;
  Thing thing;
  Mover mover, hmover;
  Particle particle, hparticle;
  luabind::Function<void(float, float)> callback;
  // Registry reference to the Lua function cb, the same function that callback calls.
  int handRef = LUA_NOREF;
  std::map<std::string, luabind::Ref> chunks;

  Bench() {
    luabind::Module(s)
        .beginClass<Vec2>("Vec2")
        .byValue()
        .constructor<float, float>()
        .function("Lerp", &Vec2::Lerp)
        .endClass()
        .beginClass<Thing>("Thing")
        .endClass()
        .beginClass<Mover>("Mover")
        .method("Move", &Mover::Move)
        .methodOverloads("Set", &Mover::Set1, &Mover::Set2)
        .endClass()
        .beginClass<Particle>("Particle")
        .field("x", &Particle::x)
        .field("y", &Particle::y)
        .endClass()
        .beginClass<FunctionUtil>("FunctionUtil")
        .function("GetPosition", &FunctionUtil::GetPosition)
        .endClass();
    s.setGlobal("thing", &thing);
    s.setGlobal("mover", &mover);
    s.setGlobal("particle", &particle);
    s.run("va, vb = Vec2.New(1, 2), Vec2.New(3, 4)", "=setup");
    handSetup();
    s.run("total = 0; function cb(a, b) total = total + a + b end", "=setup");
    callback = s.getFunction<void(float, float)>("cb");
    lua_getglobal(s.lua(), "cb");
    handRef = luaL_ref(s.lua(), LUA_REGISTRYINDEX);
    // Each body copies its globals into locals before the loop, so global lookups stay out of the
    // per-call cost. Method and field lookups remain inside, being part of what is measured.
    loop("bind/static", "local f, t = FunctionUtil.GetPosition, thing; for i = 1, N do local x, y, z = f(t) end");
    loop("hand/static", "local f, t = hGetPosition, hthing; for i = 1, N do local x, y, z = f(t) end");
    loop("bind/method", "local m = mover; for i = 1, N do m:Move(1.5, 2.5) end");
    loop("hand/method", "local m = hmover; for i = 1, N do m:Move(1.5, 2.5) end");
    loop("bind/overload", "local m = mover; for i = 1, N do m:Set(1.5, 2.5) end");
    loop("hand/overload", "local m = hmover; for i = 1, N do m:Set(1.5, 2.5) end");
    loop("bind/field_read", "local p, s = particle, 0; for i = 1, N do s = s + p.x end");
    loop("hand/field_read", "local p, s = hparticle, 0; for i = 1, N do s = s + p.x end");
    loop("bind/field_write", "local p = particle; for i = 1, N do p.x = i end");
    loop("hand/field_write", "local p = hparticle; for i = 1, N do p.x = i end");
    loop("bind/value_result", "local f, a, b = Vec2.Lerp, va, vb; for i = 1, N do local r = f(a, b, 0.5) end");
    loop("hand/value_result", "local f, a, b = hLerp, hva, hvb; for i = 1, N do local r = f(a, b, 0.5) end");
  }

  // Builds the hand-written globals. Each block keeps its metatable at an absolute index while
  // values are pushed above it, and pops it at the end so that the stack stays level.
  void handSetup() {
    lua_State* L = s.lua();
    // Thing
    newMeta(L);
    int meta = lua_gettop(L);
    // __gc has to be in the metatable before lua_setmetatable is called, since Lua marks an object
    // for finalization at that moment.
    lua_pushcfunction(L, hThingGc);
    lua_setfield(L, meta, "__gc");
    setClosureWithMeta(L, meta, hGetPosition, "hGetPosition");
    auto* ht = new (lua_newuserdatauv(L, sizeof(HThing), 0)) HThing{&thing, thing.lifeToken()};
    (void)ht;
    // Attached only after HThing is constructed, so a collection can never run hThingGc on raw
    // memory.
    lua_pushvalue(L, meta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "hthing");
    lua_pop(L, 1);
    // Mover: methods table as __index
    newMeta(L);
    meta = lua_gettop(L);
    // With a plain table as __index, Lua finds Move and Set without calling C. Each closure
    // carries the metatable as upvalue 1 for checkMover.
    lua_newtable(L);
    lua_pushvalue(L, meta);
    lua_pushcclosure(L, hMove, 1);
    lua_setfield(L, -2, "Move");
    lua_pushvalue(L, meta);
    lua_pushcclosure(L, hSet, 1);
    lua_setfield(L, -2, "Set");
    lua_setfield(L, meta, "__index");
    *static_cast<Mover**>(lua_newuserdatauv(L, sizeof(Mover*), 0)) = &hmover;
    lua_pushvalue(L, meta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "hmover");
    lua_pop(L, 1);
    // Particle: __index / __newindex functions
    newMeta(L);
    meta = lua_gettop(L);
    // Push order fixes the upvalue numbers: metatable 1, methods 2. The methods table is empty, so
    // each field read first pays for one failed method lookup.
    lua_pushvalue(L, meta);
    lua_newtable(L);
    lua_pushcclosure(L, hParticleIndex, 2);
    lua_setfield(L, meta, "__index");
    lua_pushvalue(L, meta);
    lua_pushcclosure(L, hParticleNewindex, 1);
    lua_setfield(L, meta, "__newindex");
    *static_cast<Particle**>(lua_newuserdatauv(L, sizeof(Particle*), 0)) = &hparticle;
    lua_pushvalue(L, meta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "hparticle");
    lua_pop(L, 1);
    // Vec2
    newMeta(L);
    meta = lua_gettop(L);
    setClosureWithMeta(L, meta, hLerp, "hLerp");
    for (const char* name : {"hva", "hvb"}) {
      // No __gc is needed, as Vec2 has a trivial destructor.
      new (lua_newuserdatauv(L, sizeof(Vec2), 0)) Vec2(1, 2);
      lua_pushvalue(L, meta);
      lua_setmetatable(L, -2);
      lua_setglobal(L, name);
    }
    lua_pop(L, 1);
  }

  // Runs the outer chunk once and stores the function it returns, so compiling is not timed. N
  // becomes an upvalue of that function, with the value 100000. A failure ends the process.
  void loop(const std::string& name, const std::string& body) {
    std::string code = "local N = " + std::to_string(kCalls) + "\nreturn function() " + body + " end";
    lua_State* L = s.lua();
    if (luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), lua_tostring(L, -1));
      std::exit(1);
    }
    chunks[name] = luabind::Ref::pop(L);
  }

  void runChunk(const std::string& name) {
    lua_State* L = s.lua();
    chunks.at(name).push(L);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), lua_tostring(L, -1));
      std::exit(1);
    }
  }

  // This case goes from C++ into Lua, so its loop is in C++ and it has no entry in chunks.
  void bindCallback() {
    for (int i = 0; i < kCalls; ++i) callback(1.0f, 2.0f);
  }

  void handCallback() {
    lua_State* L = s.lua();
    for (int i = 0; i < kCalls; ++i) {
      // The error handler goes below the function and its two arguments, which puts it at index -4
      // when lua_pcall is called.
      lua_pushcfunction(L, luabind::detail::tracebackHandler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, handRef);
      lua_pushnumber(L, 1.0);
      lua_pushnumber(L, 2.0);
      // An error leaves its message above the handler, so it is popped first; the next pop removes
      // the handler on either outcome. Otherwise the stack would grow with each call.
      if (lua_pcall(L, 2, 0, -4) != LUA_OK) lua_pop(L, 1);
      lua_pop(L, 1);
    }
  }

  void run(const std::string& name) {
    if (name == "bind/callback")
      bindCallback();
    else if (name == "hand/callback")
      handCallback();
    else
      runChunk(name);
  }
};

// Points at the Bench local to main; not owned.
Bench* gBench = nullptr;

struct LuaAllocCounter {
  lua_Alloc orig;
  void* ud;
  long count = 0;
};

void* countingAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* c = static_cast<LuaAllocCounter*>(ud);
  // For a new block ptr is null and osize holds a type tag rather than a size, so null is tested
  // first. Growing from 64 to 128 bytes counts; shrinking or freeing does not.
  if (nsize > 0 && (ptr == nullptr || nsize > osize)) ++c->count;
  return c->orig(c->ud, ptr, osize, nsize);
}

const char* const kCases[] = {"static", "method", "overload", "field_read", "field_write", "value_result", "callback"};

// Allocations per call on each path: Lua's allocator and C++ operator new.
void reportAllocations() {
  lua_State* L = gBench->s.lua();
  LuaAllocCounter counter;
  counter.orig = lua_getallocf(L, &counter.ud);
  lua_setallocf(L, countingAlloc, &counter);
  for (const char* c : kCases) {
    double lua[2], news[2];
    for (int side = 0; side < 2; ++side) {
      std::string name = std::string(side ? "hand/" : "bind/") + c;
      // The first run absorbs one-time allocations such as stack growth, and the full collection
      // then gives both sides a similar starting heap.
      gBench->run(name);  // warm
      lua_gc(L, LUA_GCCOLLECT);
      counter.count = 0;
      long before = gNews.load();
      gBench->run(name);
      // For example, 100,000 allocations in a run of 100,000 calls give 1.000.
      news[side] = static_cast<double>(gNews.load() - before) / kCalls;
      lua[side] = static_cast<double>(counter.count) / kCalls;
    }
    std::printf("allocs %s binding lua=%.3f new=%.3f hand lua=%.3f new=%.3f\n", c, lua[0], news[0], lua[1], news[1]);
  }
  // The counter lives on this stack frame, so the state must get its own allocator back before
  // returning; Bench still frees memory through it later.
  lua_setallocf(L, counter.orig, counter.ud);
}

// Keeps each run's time per iteration by its full name ("bind/static/2").
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Skips aggregate rows such as means, and runs without iterations, which would divide by
      // zero.
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      times[r.run_name.function_name] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  gBench = &bench;
  // Rounds interleave the two sides of every case, so a busy moment of the machine hits both.
  for (int round = 0; round < kRounds; ++round) {
    for (const char* c : kCases) {
      for (const char* side : {"bind/", "hand/"}) {
        std::string name = std::string(side) + c;
        std::string full = name + "/" + std::to_string(round);
        // The lambda copies name because it runs long after this loop's string is gone.
        // Registration order is also the default running order, which is what interleaves the
        // sides.
        benchmark::RegisterBenchmark(full.c_str(),
                                     [name](benchmark::State& st) {
                                       for (auto _ : st) gBench->run(name);
                                       st.SetItemsProcessed(st.iterations() * kCalls);
                                     })
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Comes after the timed runs so that the counting allocator does not slow them.
  reportAllocations();
  for (const char* c : kCases) {
    std::vector<double> perRound;
    for (int round = 0; round < kRounds; ++round) {
      const std::string suffix = std::string(c) + "/" + std::to_string(round);
      auto b = reporter.times.find("bind/" + suffix), h = reporter.times.find("hand/" + suffix);
      // A benchmark filter on the command line can leave out one side; a ratio is taken only when
      // both were timed in the same round.
      if (b != reporter.times.end() && h != reporter.times.end()) perRound.push_back(b->second / h->second);
    }
    benchutil::printRatio(c, perRound);
  }
  benchmark::Shutdown();
  return 0;
}
