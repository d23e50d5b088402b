/*
 * Gives each object an id and a life token, and routes destruction either through the current
 * engine's queue or, with no engine, straight to destroyNow().
 */
#include "engine/Object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/Engine.h"

namespace engine {
namespace {

// Starts at 1, so after three objects it holds 4 and createdCount() gives 3; copies count as well.
std::atomic<int> nextId{1};

// The char is never read: only whether the token still exists matters.
std::shared_ptr<void> newLife() { return std::make_shared<char>(0); }

std::vector<std::unique_ptr<Object>>& keptObjects() {
  static std::vector<std::unique_ptr<Object>> kept;
  return kept;
}

}  // namespace

Object::Object(std::string name) : id_(nextId++), name_(std::move(name)), life_(newLife()) {}

Object::Object(const Object& other) : id_(nextId++), name_(other.name_), life_(newLife()) {}

Object::~Object() = default;

int Object::createdCount() { return nextId.load() - 1; }

Engine* Object::owningEngine() const { return Engine::current(); }

void Object::Destroy(Object* obj, float delaySeconds) {
  if (!obj || !obj->isAlive()) return;
  Engine* engine = obj->owningEngine();
  if (!engine) {
    DestroyImmediate(obj);
    return;
  }
  if (!(delaySeconds > 0.0f)) {  // also catches NaN
    obj->markDestroyPending();
    engine->queueDestroy(obj, 0.0);
  } else {
    // Not marked pending, so the object counts as fully active until the delay has passed.
    engine->queueDestroy(obj, delaySeconds);
  }
}

void Object::DestroyImmediate(Object* obj) {
  if (!obj || !obj->isAlive()) return;
  obj->destroyNow();
}

Object* keepObject(std::unique_ptr<Object> obj) {
  auto& kept = keptObjects();
  // Destroyed ones go when the next one comes: nothing can reach them any more.
  std::erase_if(kept, [](const std::unique_ptr<Object>& o) { return !o->isAlive(); });
  Object* raw = obj.get();
  if (obj) kept.push_back(std::move(obj));
  return raw;
}

}  // namespace engine
