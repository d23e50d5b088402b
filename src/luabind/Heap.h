#pragma once
// The Lua state's allocator. Lua tells an allocator the old size of every block it frees or
// resizes, so small blocks (up to 256 bytes: strings, tables, closures, upvalues, most of
// what a game allocates) come from per-size free lists carved out of 64 KB arenas with no
// header and no search; larger ones go to malloc. Blocks freed go back to their list, not to
// the system: the heap keeps its peak until the state closes. Single-threaded, like the state.
// Builds with AddressSanitizer use malloc for everything, so that ASan sees every Lua block.
#include <cstddef>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LUABIND_HEAP_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUABIND_HEAP_POOLS 0
#endif
#endif
#ifndef LUABIND_HEAP_POOLS
#define LUABIND_HEAP_POOLS 1
#endif

namespace luabind::detail {

class Heap {
 public:
  static constexpr bool kPooled = LUABIND_HEAP_POOLS;

  Heap() = default;
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A lua_Alloc; `ud` is the Heap.
  static void* alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

 private:
  static constexpr std::size_t kGrain = 16;  // the alignment Lua needs on these platforms
  static constexpr std::size_t kMaxSmall = 256;
  static constexpr std::size_t kClasses = kMaxSmall / kGrain;
  static constexpr std::size_t kArena = 64 * 1024;

  static std::size_t classOf(std::size_t size) { return (size - 1) / kGrain; }
  void* take(std::size_t cls);  // null when out of memory
  void give(void* p, std::size_t cls);

  struct FreeBlock {
    FreeBlock* next;
  };
  FreeBlock* free_[kClasses] = {};
  char* bump_ = nullptr;
  std::size_t left_ = 0;
  std::vector<void*> arenas_;
};

}  // namespace luabind::detail
