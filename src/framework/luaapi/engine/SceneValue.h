#pragma once
// What scripts hold for a scene: a value naming it by handle, looked up again on each use so
// that a scene replaced by a load is simply no longer valid.
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace vastmoor::exports {

struct SceneValue {
  int handle = -1;

  static SceneValue of(const engine::Scene* s) { return SceneValue{s ? s->handle() : -1}; }
  engine::Scene* get() const {
    engine::Engine* e = engine::Engine::current();
    if (!e || handle < 0) return nullptr;
    for (engine::Scene* s : e->sceneManager().loadedScenes())
      if (s->handle() == handle) return s;
    return nullptr;
  }
  bool isValid() const { return get() != nullptr; }
  std::string name() const {
    engine::Scene* s = get();
    return s ? s->name() : std::string();
  }
  int rootCount() const {
    engine::Scene* s = get();
    return s ? s->rootCount() : 0;
  }
  std::vector<engine::GameObject*> GetRootGameObjects() const {
    engine::Scene* s = get();
    return s ? s->GetRootGameObjects() : std::vector<engine::GameObject*>{};
  }
  bool operator==(const SceneValue&) const = default;
};

}  // namespace vastmoor::exports
