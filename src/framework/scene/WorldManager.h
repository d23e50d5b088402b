#pragma once
// Scene entry by numeric id: loads the bundle "scenes/" + id + ".ab" through ABManager, loads
// the scene named by the id's decimal text in place of the current one, switches on the
// camera of kind id / 1000 and then calls the script back with the id. Also loads a scene by
// name without a bundle. Loads run as tasks on TaskProxy; main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Task.h"
#include "framework/boot/Singleton.h"
#include "framework/camera/SceneType.h"

namespace vastmoor {

class WorldManager : public Singleton<WorldManager> {
 public:
  using IdCallback = std::function<void(int32_t)>;
  using NameCallback = std::function<void(const std::string&)>;

  // True once a scene entered through EnterWorld has finished loading.
  bool IsInWorld() const { return _isInWorld; }
  bool EnteringWorld() const { return _enteringWorld; }
  int32_t sceneId() const { return _sceneId; }
  int sceneType() const { return static_cast<int>(_sceneType); }

  // The same id as the last one asked for is answered at once, even while it still loads.
  // A bundle that does not load, or a scene it lacks, gives an error line and no callback.
  void EnterWorld(int32_t sceneId, IdCallback callBack);
  // Throws std::invalid_argument, loading nothing, when the name is not a decimal integer.
  void EnterSingleScene(const std::string& sceneName, NameCallback callBack);
  // Loads the named scene (no bundle: it must be available) and calls back with the name.
  engine::Task LoadSingleScene(std::string sceneName, NameCallback callBack);
  void DisposeScene(int sceneType) {
    (void)sceneType;
    _isInWorld = false;
  }

  // Back to the state of a fresh process (tests).
  void ResetForTests();

 private:
  friend class Singleton<WorldManager>;
  WorldManager() = default;

  engine::Task EnterTask(std::string name, int kind, int32_t sceneId, IdCallback callBack);
  // Forgets a failed entry, so that asking for the id again loads it again.
  void EntryFailed(int32_t sceneId, const std::string& why);

  bool _isInWorld = false;
  bool _enteringWorld = false;
  int32_t _sceneId = 0;
  SceneType _sceneType = SceneType::NONE;
};

}  // namespace vastmoor
