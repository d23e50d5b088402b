#pragma once
// The loaded scene, the scene of objects kept across loads, and loading by name from
// registered builders (bundles register theirs through the same door).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Event.h"
#include "engine/Scene.h"

namespace engine {

class Engine;

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;

  explicit SceneManager(Engine& engine);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Starts as an empty, unnamed boot scene.
  Scene& activeScene() { return *active_; }
  // Holds what DontDestroyOnLoad marked.
  Scene& persistentScene() { return *persistent_; }
  std::vector<Scene*> loadedScenes() { return {persistent_.get(), active_.get()}; }

  // Replaces an earlier builder of the same name.
  void registerScene(std::string name, Builder builder);
  bool hasScene(const std::string& name) const { return builders_.count(name) != 0; }

  // Destroys the loaded scene's objects (not the kept ones), builds the named scene and
  // fires sceneLoaded. False, with an error line, for an unknown name, during a load, or
  // when the builder throws (the loaded scene is then an empty one of that name and
  // sceneLoaded does not fire).
  bool loadScene(const std::string& name);
  // The same over the next frames' queue steps; null, with an error line, for an unknown name.
  // A scene that fails to build finishes the operation as failed, with the error line as its error.
  std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name);

  Event<Scene&> sceneLoaded;

  // Shutdown: destroys every object of every scene.
  void unloadAll();

 private:
  void destroyRoots(Scene& scene);
  bool load(const std::string& name, std::string* why);

  Engine& engine_;
  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::map<std::string, Builder> builders_;
  bool loading_ = false;
};

}  // namespace engine
