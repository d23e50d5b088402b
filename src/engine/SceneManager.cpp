/*
 * Replaces the loaded scene with one that a registered function builds. The immediate and the
 * queued request both end in load, which empties the old scene, gives it to the engine to bury,
 * runs the builder on a fresh scene and then fires sceneLoaded. Loading leaves the persistent
 * scene alone; unloadAll clears both.
 */
#include "engine/SceneManager.h"

#include <exception>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace engine {
namespace {

// OnDestroy may create objects in the scene being cleared; this many sweeps end it.
constexpr int kMaxSweeps = 8;

}  // namespace

SceneManager::SceneManager(Engine& engine)
    : engine_(engine), active_(new Scene(engine, "")), persistent_(new Scene(engine, "DontDestroyOnLoad")) {}

SceneManager::~SceneManager() = default;

void SceneManager::registerScene(std::string name, Builder builder) {
  // An empty builder withdraws the name, so hasScene turns false for it.
  if (!builder) {
    builders_.erase(name);
    return;
  }
  builders_[std::move(name)] = std::move(builder);
}

// Walks the separate list from GetRootGameObjects in each sweep, because destroying a root can
// change roots_ and would upset a loop over it.
void SceneManager::destroyRoots(Scene& scene) {
  for (int sweep = 0; sweep < kMaxSweeps && !scene.roots_.empty(); ++sweep) {
    for (GameObject* root : scene.GetRootGameObjects()) Object::DestroyImmediate(root);
    // Roots that were already dead but still listed (their destroy never detached them).
    std::erase_if(scene.roots_, [](const std::unique_ptr<GameObject>& g) { return !g->isAlive(); });
  }
  if (!scene.roots_.empty()) {
    Log::error("Scene '" + scene.name() + "': objects kept being created while it was cleared");
    // Ownership of what is left moves to the engine, so the clear below drops only emptied
    // pointers.
    for (auto& g : scene.roots_) engine_.bury(std::shared_ptr<GameObject>(std::move(g)));
    scene.roots_.clear();
  }
}

bool SceneManager::loadScene(const std::string& name) { return load(name, nullptr); }

bool SceneManager::load(const std::string& name, std::string* why) {
  auto refuse = [&](const std::string& line) {
    Log::error(line);
    if (why) *why = line;
    return false;
  };
  auto it = builders_.find(name);
  if (it == builders_.end())
    return refuse("Scene '" + name + "' couldn't be loaded because it has not been registered");
  if (loading_) return refuse("Scene '" + name + "' couldn't be loaded because another scene is being loaded");
  // Set before the old objects are destroyed, so a load requested by their OnDestroy or by the
  // builder is refused instead of replacing active_ midway.
  loading_ = true;
  Builder builder = it->second;  // a builder may re-register itself
  destroyRoots(*active_);
  engine_.bury(std::shared_ptr<Scene>(std::move(active_)));
  active_.reset(new Scene(engine_, name));
  std::string failure;
  {
    Engine::BuildScope build(engine_);
    try {
      builder(*active_);
    } catch (const std::exception& e) {
      // The prefix keeps failure non-empty even when what() is empty, since an empty failure means
      // success below.
      failure = std::string(": ") + e.what();
    } catch (...) {
      failure = " with an unknown exception";
    }
  }
  if (!failure.empty()) {
    // The loaded scene is gone either way; half of the new one would only mislead.
    destroyRoots(*active_);
    engine_.time().levelLoaded();
    loading_ = false;
    const std::string line = "Scene '" + name + "' failed to build" + failure;
    Log::exception(line, "");
    if (why) *why = line;
    return false;
  }
  engine_.time().levelLoaded();
  // Cleared before the event fires, so a sceneLoaded listener may load another scene.
  loading_ = false;
  Scene& loaded = *active_;
  guardedCall("sceneLoaded listener", [&] { sceneLoaded(loaded); });
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(const std::string& name) {
  // Checked here to answer the caller at once; load looks the name up again, as the builder may be
  // withdrawn before its step runs.
  if (!hasScene(name)) {
    Log::error("Scene '" + name + "' couldn't be loaded because it has not been registered");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  MainThreadQueue& queue = engine_.mainThreadQueue();
  // One queue step reads the scene, the next one replaces the loaded scene.
  queue.post([this, op, name, &queue] {
    op->setProgress(0.9f);
    // The captured op keeps the operation alive even if the caller drops its pointer.
    queue.post([this, op, name] {
      std::string why;
      if (load(name, &why))
        op->finish();
      else
        op->fail(why);
    });
  });
  return op;
}

void SceneManager::unloadAll() {
  destroyRoots(*active_);
  destroyRoots(*persistent_);
}

}  // namespace engine
