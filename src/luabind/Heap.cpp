#include "luabind/Heap.h"

#include <cstdlib>
#include <cstring>

namespace luabind::detail {

Heap::~Heap() {
  for (void* a : arenas_) std::free(a);
}

void* Heap::take(std::size_t cls) {
  if (FreeBlock* b = free_[cls]) {
    free_[cls] = b->next;
    return b;
  }
  const std::size_t size = (cls + 1) * kGrain;
  if (left_ < size) {
    // What is left of the arena goes to the lists of the sizes that fit, largest first.
    while (left_ >= kGrain) {
      const std::size_t c = classOf(left_ < kMaxSmall ? left_ : kMaxSmall);
      const std::size_t s = (c + 1) * kGrain;
      give(bump_, c);
      bump_ += s;
      left_ -= s;
    }
    void* arena = std::malloc(kArena);
    if (!arena) return nullptr;
    arenas_.push_back(arena);
    bump_ = static_cast<char*>(arena);
    left_ = kArena;
  }
  void* p = bump_;
  bump_ += size;
  left_ -= size;
  return p;
}

void Heap::give(void* p, std::size_t cls) {
  auto* b = static_cast<FreeBlock*>(p);
  b->next = free_[cls];
  free_[cls] = b;
}

void* Heap::alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
#if LUABIND_HEAP_POOLS
  auto& h = *static_cast<Heap*>(ud);
  if (!ptr) osize = 0;  // then osize names the kind of object, not a size
  const bool wasSmall = osize > 0 && osize <= kMaxSmall;
  if (nsize == 0) {
    if (wasSmall)
      h.give(ptr, classOf(osize));
    else
      std::free(ptr);
    return nullptr;
  }
  if (nsize <= kMaxSmall) {
    if (wasSmall && classOf(osize) == classOf(nsize)) return ptr;
    void* p = h.take(classOf(nsize));
    // A block that shrinks may stay where it is (it is then freed as the smaller size).
    if (!p) return ptr && nsize <= osize ? ptr : nullptr;
    if (ptr) {
      std::memcpy(p, ptr, osize < nsize ? osize : nsize);
      if (wasSmall)
        h.give(ptr, classOf(osize));
      else
        std::free(ptr);
    }
    return p;
  }
  if (wasSmall) {
    void* p = std::malloc(nsize);
    if (!p) return nullptr;
    std::memcpy(p, ptr, osize);
    h.give(ptr, classOf(osize));
    return p;
  }
  return std::realloc(ptr, nsize);
#else
  (void)ud;
  (void)osize;
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
#endif
}

}  // namespace luabind::detail
