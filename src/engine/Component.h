#pragma once
// Components: what objects are made of, with the frame life cycle, resumable tasks and timers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {

class GameObject;
class Transform;
namespace physics {
class Collider;
class Collider2D;
struct Collision;
struct Collision2D;
}  // namespace physics

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& name() const override;
  void setName(std::string name) override;
  // Plain components are always enabled; behaviours can be switched.
  virtual bool isEnabled() const { return true; }
  // Awake and OnEnable have run and the object is active.
  bool isActiveAndEnabled() const { return on_; }

  // Life cycle, in frame order. Awake runs once, when the component is added to an
  // active object or when its object first becomes active.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The defaults tell the engine that the type has nothing to do there, so that its frame
  // passes leave the component out from then on.
  virtual void FixedUpdate() { idle_ |= kIdleFixedUpdate; }
  virtual void Update() { idle_ |= kIdleUpdate; }
  virtual void LateUpdate() { idle_ |= kIdleLateUpdate; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  // Contacts of this object's colliders, at the fixed step that finds them: a trigger and
  // another collider, or two solid colliders. `other` is null once that collider is destroyed.
  virtual void OnTriggerEnter(physics::Collider* /*other*/) {}
  virtual void OnTriggerStay(physics::Collider* /*other*/) {}
  virtual void OnTriggerExit(physics::Collider* /*other*/) {}
  virtual void OnCollisionEnter(const physics::Collision& /*collision*/) {}
  virtual void OnCollisionStay(const physics::Collision& /*collision*/) {}
  virtual void OnCollisionExit(const physics::Collision& /*collision*/) {}
  // The same for 2D colliders; they need a dynamic 2D body on one of the two.
  virtual void OnTriggerEnter2D(physics::Collider2D* /*other*/) {}
  virtual void OnTriggerStay2D(physics::Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(physics::Collider2D* /*other*/) {}
  virtual void OnCollisionEnter2D(const physics::Collision2D& /*collision*/) {}
  virtual void OnCollisionStay2D(const physics::Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const physics::Collision2D& /*collision*/) {}
  // A named message with one text, as sent by GameObject::sendMessage; true when handled.
  virtual bool OnMessage(const std::string& /*method*/, const std::string& /*text*/) { return false; }

  // A fresh copy for Instantiate; null when the component cannot be copied (derive from
  // Cloneable to get this for free).
  virtual std::unique_ptr<Component> clone() const { return nullptr; }

  // Runs the task until its first wait, then resumes it at the task step of each frame
  // until it ends; onDone runs when the body returns. Stops with this component's object
  // (deactivated or destroyed).
  TaskHandle StartTask(Task task, std::function<void()> onDone = {});
  void StopTask(TaskHandle handle);
  void StopAllTasks();
  bool isTaskRunning(TaskHandle handle) const;

  // Fires once after delaySeconds of game time, then every repeatInterval when that is above 0.
  // Returns 0 (no timer) when the object is inactive.
  int AddTimer(float delaySeconds, std::function<void()> fn, float repeatInterval = 0.0f);
  void CancelTimer(int id);

  // Defined in GameObject.h.
  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;
  // Copies the component's own fields; the copy belongs to no object and has its own life.
  Component(const Component& other);

  Engine* owningEngine() const override;
  void markDestroyPending() override;
  void destroyNow() override;

 private:
  friend class GameObject;
  friend class Engine;
  friend class TaskScheduler;
  friend class TimerQueue;

  // Callbacks may run: alive and not waiting for its end-of-frame destroy.
  bool canRun() const;
  void stopTasksAndTimers();

  enum : unsigned char { kIdleUpdate = 1, kIdleLateUpdate = 2, kIdleFixedUpdate = 4 };

  GameObject* gameObject_ = nullptr;
  unsigned long long order_ = 0;  // registration order in its engine
  unsigned char idle_ = 0;        // kIdle* bits of passes whose default ran
  bool awoken_ = false;
  bool on_ = false;
  bool started_ = false;
  bool destroying_ = false;
};

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isEnabled() const override { return enabled_; }

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour&) = default;

 private:
  bool enabled_ = true;
};

// Gives a component with a copy constructor its clone() for free:
//   class Spinner : public engine::Cloneable<Spinner> { ... };
template <class Derived, class Base = Behaviour>
class Cloneable : public Base {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }

 protected:
  Cloneable() = default;
  Cloneable(const Cloneable&) = default;
};

}  // namespace engine
