#include "engine/Object.h"

#include <atomic>
#include <cmath>

#include "engine/Engine.h"

namespace engine {
namespace {

std::atomic<int> nextId{1};

std::shared_ptr<void> newLife() { return std::make_shared<char>(0); }

}  // namespace

Object::Object(std::string name) : id_(nextId++), name_(std::move(name)), life_(newLife()) {}

Object::Object(const Object& other) : id_(nextId++), name_(other.name_), life_(newLife()) {}

Object::~Object() = default;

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
    engine->queueDestroy(obj, delaySeconds);
  }
}

void Object::DestroyImmediate(Object* obj) {
  if (!obj || !obj->isAlive()) return;
  obj->destroyNow();
}

}  // namespace engine
