#pragma once
// What the 3D and 2D physics worlds share: one world per engine, made on first use and dropped
// with the engine, and the lists of colliders and bodies each world keeps (a member is in one
// world at a time; a change of membership marks the world for a rebuild).
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Ref.h"

namespace engine::physics {

template <class World>
class PerEngine {
 public:
  // The world of an engine: created on first use, or null when it has none yet.
  static World& of(const Engine& engine) {
    if (World* w = find(engine)) return *w;
    slots().push_back({&engine, std::make_unique<World>()});
    return *slots().back().world;
  }
  static World* find(const Engine& engine) {
    for (auto& s : slots())
      if (s.engine == &engine) return s.world.get();
    return nullptr;
  }
  static World* current() {
    Engine* e = Engine::current();
    return e ? find(*e) : nullptr;
  }
  static void release(const Engine& engine) {
    auto& all = slots();
    auto it = std::find_if(all.begin(), all.end(), [&](const Slot& s) { return s.engine == &engine; });
    if (it == all.end()) return;
    auto gone = std::move(it->world);  // destroyed after the slot is gone
    all.erase(it);
  }

 protected:
  // Puts a member (whose world pointer is `memberWorld`) into `list`, leaving its old world.
  template <class Member>
  void join(Member& m, World*& memberWorld, std::vector<Ref<Member>>& list, bool& dirty) {
    World* self = static_cast<World*>(this);
    if (memberWorld == self) return;
    if (memberWorld) memberWorld->remove(m);
    memberWorld = self;
    list.emplace_back(&m);
    dirty = true;
  }
  template <class Member>
  void leave(Member& m, World*& memberWorld, std::vector<Ref<Member>>& list, bool& dirty) {
    if (memberWorld != static_cast<World*>(this)) return;
    memberWorld = nullptr;
    std::erase_if(list, [&](const Ref<Member>& r) { return r.unsafeRaw() == &m; });
    dirty = true;
  }

 private:
  struct Slot {
    const Engine* engine;
    std::unique_ptr<World> world;
  };
  static std::vector<Slot>& slots() {
    static std::vector<Slot> all;
    return all;
  }
};

}  // namespace engine::physics
