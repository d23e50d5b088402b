/*
 * Replaces the running scene with one chosen by numeric id or by name. Entry by id goes through a
 * bundle callback into a task, which awaits a shared coroutine that polls the engine's load
 * operation once a frame; entry by name reaches that coroutine with no bundle step. The requested
 * id is stored before loading begins and doubles as the guard against repeated requests, so a
 * failed entry by id has to clear it.
 */
#include "framework/scene/WorldManager.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/Engine.h"
#include "engine/SceneManager.h"
#include "engine/assets/AssetBundle.h"
#include "framework/assets/ABManager.h"
#include "framework/boot/TaskProxy.h"
#include "framework/camera/CameraManager.h"
#include "framework/diag/GameDebug.h"

namespace vastmoor {
namespace {

std::string floatText(float v) {
  char buf[32];
  // Without a format, to_chars writes the shortest text that reads back as the same float, which
  // fits in 32 characters. It adds no terminator, hence the string built up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Loads the scene in place of the current one, logging the progress of each unfinished
// frame while DEBUG is on. *ok tells whether the scene was loaded; a scene nobody offers
// and one that fails to build have their error line from the scene manager.
engine::Task LoadLoop(std::string name, bool* ok) {
  *ok = false;
  engine::Engine* engine = engine::Engine::current();
  if (!engine) co_return;
  std::shared_ptr<engine::AsyncOperation> op = engine->sceneManager().loadSceneAsync(name);
  if (!op) co_return;
  while (!op->isDone()) {
    if (GameDebug::DEBUG) GameDebug::Log("LoadScene Progress : " + floatText(op->progress()));
    co_await engine::NextFrame{};
  }
  *ok = !op->failed();
}

}  // namespace

void WorldManager::EnterWorld(int32_t sceneId, IdCallback callBack) {
  if (sceneId == _sceneId) {
    if (callBack) callBack(sceneId);
    return;
  }
  _isInWorld = false;
  // Integer division keeps the thousands: id 12003 gives kind 12, and ids 0 to 999 give 0.
  const int kind = sceneId / 1000;
  _sceneType = static_cast<SceneType>(kind);
  _sceneId = sceneId;
  std::string name = std::to_string(sceneId);
  std::string bundle = "scenes/" + name + ".ab";
  // The strings and callBack are captured by value, since the bundle may arrive after this call
  // has returned.
  ABManager::Instance().LoadBundle(bundle, [this, name, bundle, kind, sceneId, callBack](engine::AssetBundle* ab) {
    if (!ab) {
      EntryFailed(sceneId, "the bundle " + bundle + " did not load");
      return;
    }
    engine::Engine* engine = engine::Engine::current();
    if (!engine || !engine->sceneManager().hasScene(name)) {
      EntryFailed(sceneId, "the bundle " + bundle + " holds no scene named " + name);
      return;
    }
    TaskProxy::Run(EnterTask(name, kind, sceneId, callBack), "WorldManager");
  });
}

engine::Task WorldManager::EnterTask(std::string name, int kind, int32_t sceneId, IdCallback callBack) {
  bool ok = false;
  // ok lives in this coroutine's frame, which stays alive while suspended, so LoadLoop can write
  // through the pointer.
  co_await LoadLoop(name, &ok);
  if (!ok) {
    EntryFailed(sceneId, "the scene " + name + " did not load");
    co_return;
  }
  CameraManager::Instance().ActiveCamera(kind);
  _isInWorld = true;
  _enteringWorld = false;
  if (callBack) callBack(sceneId);
}

void WorldManager::EntryFailed(int32_t sceneId, const std::string& why) {
  GameDebug::LogError("WorldManager.EnterWorld(" + std::to_string(sceneId) + "): " + why);
  // Clears only its own id: if 2001 fails after 3001 was requested, 3001 stays.
  if (_sceneId == sceneId) _sceneId = 0;
}

void WorldManager::EnterSingleScene(const std::string& sceneName, NameCallback callBack) {
  int32_t id = 0;
  const char* first = sceneName.data();
  const char* last = first + sceneName.size();
  if (first != last && *first == '+') ++first;
  auto r = std::from_chars(first, last, id);
  // A number too large for int32_t is caught by ec, and trailing characters, as in "12a", by ptr
  // stopping short of last. The throw comes before _sceneId changes.
  if (sceneName.empty() || r.ec != std::errc() || r.ptr != last)
    throw std::invalid_argument("EnterSingleScene: the scene name \"" + sceneName + "\" is not a decimal scene id");
  _sceneId = id;
  TaskProxy::Run(LoadSingleScene(sceneName, std::move(callBack)), "WorldManager");
}

engine::Task WorldManager::LoadSingleScene(std::string sceneName, NameCallback callBack) {
  bool ok = false;
  co_await LoadLoop(sceneName, &ok);
  if (!ok) {
    GameDebug::LogError("WorldManager.LoadSingleScene: the scene " + sceneName + " did not load");
    co_return;
  }
  if (callBack) callBack(sceneName);
}

void WorldManager::ResetForTests() {
  _isInWorld = false;
  _enteringWorld = false;
  _sceneId = 0;
  _sceneType = SceneType::NONE;
}

}  // namespace vastmoor
