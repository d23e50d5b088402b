// The Lua state's allocator: blocks keep their bytes through every resize across the small
// sizes and malloc's, freed small blocks are reused, and a state lives on it through heavy use.
#include "luabind/Heap.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "luabind/State.h"

namespace luabind::detail {
namespace {

void fill(void* p, std::size_t n, unsigned char seed) {
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i);
}
bool holds(const void* p, std::size_t n, unsigned char seed) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<unsigned char>(seed + i)) return false;
  return true;
}

// Guards resizes between size classes and between the pools and malloc losing bytes.
TEST(LuaHeap, ResizesKeepTheBytesTheyHold) {
  Heap h;
  struct Case {
    std::size_t from, to;
  } cases[] = {{8, 8}, {8, 16}, {8, 17}, {100, 40}, {256, 257}, {300, 200}, {200, 4000}, {4000, 9000}, {9000, 16}};
  for (const auto& c : cases) {
    void* p = Heap::alloc(&h, nullptr, LUA_TTABLE, c.from);  // a new block: osize names a kind
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    fill(p, c.from, 7);
    void* q = Heap::alloc(&h, p, c.from, c.to);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(holds(q, c.from < c.to ? c.from : c.to, 7)) << c.from << " -> " << c.to;
    EXPECT_EQ(Heap::alloc(&h, q, c.to, 0), nullptr);
  }
}

// Guards freed small blocks never coming back (a heap that only grows).
TEST(LuaHeap, FreedSmallBlocksAreReused) {
  if (!Heap::kPooled) GTEST_SKIP() << "this build allocates every Lua block with malloc";
  Heap h;
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) blocks.push_back(Heap::alloc(&h, nullptr, 0, 48));
  for (void* b : blocks) Heap::alloc(&h, b, 48, 0);
  std::vector<void*> again;
  for (int i = 0; i < 1000; ++i) again.push_back(Heap::alloc(&h, nullptr, 0, 40));  // the same size class
  std::sort(blocks.begin(), blocks.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(blocks, again);
  for (void* b : again) Heap::alloc(&h, b, 40, 0);
}

// Guards the state on this allocator: strings, tables and closures of every size made and
// collected over and over, warn() off by default and switched on by "@on".
TEST(LuaHeap, AStateRunsOnItThroughHeavyUse) {
  State L;
  testing::internal::CaptureStderr();
  L.run(R"(
    local keep = {}
    for round = 1, 20 do
      local t = {}
      for i = 1, 2000 do
        t[i] = string.rep("x", i % 300) .. i
        t[-i] = {i, i * 2, name = "n" .. i, f = function() return i end}
      end
      keep[round % 3] = t
      collectgarbage(round % 2 == 0 and "collect" or "step")
    end
    for _, t in pairs(keep) do
      for i = 1, 2000, 97 do
        assert(t[i] == string.rep("x", i % 300) .. i)
        assert(t[-i].f() == i and t[-i][2] == i * 2)
      end
    end
    warn("not shown")
    warn("@on")
    warn("shown ", "in parts")
  )",
        "heap");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Lua warning: shown in parts\n");
  EXPECT_GT(lua_gc(L.lua(), LUA_GCCOUNT, 0), 0);
}

}  // namespace
}  // namespace luabind::detail
