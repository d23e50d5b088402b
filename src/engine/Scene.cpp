/*
 * Creates a scene's root objects and lists the living ones; the scene owns them, and callers get
 * plain pointers that must not be deleted.
 */
#include "engine/Scene.h"

#include "engine/GameObject.h"

namespace engine {
namespace {

int nextHandle = 1;

}  // namespace

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)), handle_(nextHandle++) {}

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  // A dead root can still be listed here, so the result may be shorter than rootCount().
  for (auto& g : roots_)
    if (g->isAlive()) out.push_back(g.get());
  return out;
}

GameObject* Scene::CreateGameObject(std::string name) {
  roots_.push_back(std::unique_ptr<GameObject>(new GameObject(std::move(name), *this)));
  return roots_.back().get();
}

}  // namespace engine
