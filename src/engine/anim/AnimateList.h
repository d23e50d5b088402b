#pragma once
// The enabled components of one kind in one engine, each advanced by the frame's scaled delta
// time at the animation step (T::Advance(float)). The step's hook owns the list, so the list
// goes with its engine. Components join on enable and leave on disable.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace engine {

template <class T>
class AnimateList {
 public:
  static void add(T* c) {
    if (Engine* e = engineOf(c)) of(*e)->list.emplace_back(c);
  }
  static void remove(T* c) {
    if (Engine* e = engineOf(c))
      std::erase_if(of(*e)->list, [c](const Ref<T>& r) { return r.get() == c || !r; });
  }

 private:
  struct Playing {
    std::vector<Ref<T>> list;
  };

  static Engine* engineOf(T* c) {
    GameObject* g = c->gameObject();
    return g ? g->engine() : nullptr;
  }

  static std::shared_ptr<Playing> of(Engine& engine) {
    static std::vector<std::pair<const Engine*, std::weak_ptr<Playing>>> all;
    std::erase_if(all, [](const auto& e) { return e.second.expired(); });
    for (auto& [e, w] : all)
      if (e == &engine) return w.lock();
    auto p = std::make_shared<Playing>();
    all.emplace_back(&engine, p);
    Engine* eng = &engine;
    engine.onAnimate.push_back([p, eng] {
      const float dt = eng->time().deltaTime();
      // A copy: advancing may enable, disable or destroy components.
      std::vector<Ref<T>> now = p->list;
      for (const auto& r : now)
        if (T* c = r.get(); c && c->isActiveAndEnabled()) c->Advance(dt);
      std::erase_if(p->list, [](const Ref<T>& r) { return !r; });
    });
    return p;
  }
};

}  // namespace engine
