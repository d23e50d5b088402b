#include "engine/Component.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

namespace engine {

Component::Component(const Component& other) : Object(other) {}

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const { return gameObject_ ? gameObject_->name() : Object::name(); }

void Component::setName(std::string name) {
  if (gameObject_) {
    gameObject_->setName(std::move(name));
  } else {
    Object::setName(std::move(name));
  }
}

Engine* Component::owningEngine() const { return gameObject_ ? gameObject_->engine() : Engine::current(); }

bool Component::canRun() const {
  return isAlive() && !destroying_ && !isDestroyPending() && gameObject_ && !gameObject_->isDestroyPending() &&
         !gameObject_->destroying_;
}

void Component::markDestroyPending() {
  if (dynamic_cast<Transform*>(this)) return;  // refused in destroyNow
  Object::markDestroyPending();
}

void Component::destroyNow() {
  if (!isAlive() || destroying_) return;
  if (dynamic_cast<Transform*>(this)) {
    Log::error("A Transform cannot be destroyed on its own; destroy its game object instead");
    return;
  }
  GameObject* g = gameObject_;
  if (!g) {
    expire();
    return;
  }
  if (g->destroying_) return;  // the whole object is on its way out
  Ref<Component> self(this);
  if (on_) {
    on_ = false;
    guardedCall("OnDisable", [this] { OnDisable(); });
  }
  if (!self || destroying_) return;
  destroying_ = true;
  if (awoken_) {
    guardedCall("OnDestroy", [this] { OnDestroy(); });
  }
  stopTasksAndTimers();
  expire();
  auto it = std::find_if(g->components_.begin(), g->components_.end(), [this](auto& p) { return p.get() == this; });
  if (it != g->components_.end()) {
    std::shared_ptr<Component> remains(std::move(*it));
    g->components_.erase(it);
    g->engine()->bury(std::move(remains));
  }
}

void Component::stopTasksAndTimers() {
  if (!gameObject_) return;
  Engine* e = gameObject_->engine();
  e->tasks().stopAll(this);
  e->timers().cancelAll(this);
}

TaskHandle Component::StartTask(Task task, std::function<void()> onDone) {
  if (!canRun() || !gameObject_->activeInHierarchy()) {
    Log::error("Task couldn't be started because the game object '" + (gameObject_ ? gameObject_->name() : name()) +
               "' is inactive or destroyed");
    return {};
  }
  return gameObject_->engine()->tasks().start(this, std::move(task), std::move(onDone));
}

void Component::StopTask(TaskHandle handle) {
  if (gameObject_) gameObject_->engine()->tasks().stop(handle, this);
}

void Component::StopAllTasks() {
  if (gameObject_) gameObject_->engine()->tasks().stopAll(this);
}

bool Component::isTaskRunning(TaskHandle handle) const {
  return gameObject_ && gameObject_->engine()->tasks().isRunning(handle);
}

int Component::AddTimer(float delaySeconds, std::function<void()> fn, float repeatInterval) {
  if (!canRun() || !gameObject_->activeInHierarchy()) {
    Log::error("A timer couldn't be added because the game object '" + (gameObject_ ? gameObject_->name() : name()) +
               "' is inactive or destroyed");
    return 0;
  }
  return gameObject_->engine()->timers().add(this, delaySeconds, std::move(fn), repeatInterval);
}

void Component::CancelTimer(int id) {
  if (gameObject_) gameObject_->engine()->timers().cancel(this, id);
}

void Behaviour::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (GameObject* g = gameObject()) g->requestSync(*this);
}

}  // namespace engine
