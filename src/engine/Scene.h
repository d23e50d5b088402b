#pragma once
// A scene: the root objects it owns, in order.
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;

class Scene {
 public:
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  Engine& engine() const { return engine_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  std::vector<GameObject*> GetRootGameObjects() const;

  // A new root object of this scene.
  GameObject* CreateGameObject(std::string name = "GameObject");

 private:
  friend class SceneManager;
  friend class GameObject;
  friend class Transform;
  Scene(Engine& engine, std::string name);

  Engine& engine_;
  std::string name_;
  int handle_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace engine
