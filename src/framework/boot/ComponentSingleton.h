#pragma once
// The component singleton base: one chosen component of type T among the loaded scenes,
// found or made on first read of Instance. Main thread only.
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Ref.h"

namespace vastmoor {

namespace detail {
// The class name of T without namespaces, for the object that CreateInstance makes.
std::string shortTypeName(const std::type_info& type);
}  // namespace detail

template <class T>
class ComponentSingleton : public engine::Behaviour {
public:
  // When true the object survives scene loads, and a first instance chooses itself at once.
  bool Persistent = false;

  static inline engine::Ref<T> _instance;

  static bool Instantiated() { return _instantiated; }
  static void setInstantiated(bool v) { _instantiated = v; }
  static bool Destroyed() { return _destroyed; }
  static void setDestroyed(bool v) { _destroyed = v; }

  // The chosen instance; after it was destroyed, that destroyed (null-testing) handle.
  static engine::Ref<T> Instance() {
    if (!_instantiated) CreateInstance();
    return _instance;
  }

  void Touch() {}

  // Tests start from a fresh process state.
  static void ResetForTests() {
    _instance = nullptr;
    _instantiated = false;
    _destroyed = false;
  }

protected:
  void Awake() override { OnCreate(); }
  // Only the chosen instance's end counts: duplicates that the clean-up removes, or copies
  // that go before anyone read Instance, leave the flags alone.
  void OnDestroy() override {
    if (!_instance.unsafeRaw() || _instance.unsafeRaw() != static_cast<T*>(this)) return;
    _destroyed = true;
    _instantiated = false;
  }

  // The creation step; derived classes may replace it.
  virtual void OnCreate() {
    if (!_instance) {
      if (Persistent) {
        CreateInstance();
        engine::GameObject::DontDestroyOnLoad(gameObject());
      }
      return;
    }
    if (Persistent) engine::GameObject::DontDestroyOnLoad(gameObject());
    if (_instance.get() != static_cast<T*>(this)) engine::Object::Destroy(gameObject());
  }

  static void CreateInstance() {
    if (_destroyed) return;
    std::vector<T*> found;
    engine::GameObject::ForEachLoaded(
        [&](engine::GameObject& g) {
          for (T* c : g.GetComponents<T>()) found.push_back(c);
        },
        false);
    if (!found.empty()) {
      if (found.size() > 1) {
        engine::Log::warning("There is more than one instance of ComponentSingleton of type \"" +
                             detail::shortTypeName(typeid(T)) + "\". Keeping the first one. Destroying the others.");
        for (size_t i = 1; i < found.size(); ++i) engine::Object::Destroy(found[i]->gameObject());
      }
      _instance = found.front();
      found.front()->gameObject()->SetActive(true);
    } else {
      engine::GameObject* go = engine::GameObject::Create(detail::shortTypeName(typeid(T)));
      if (go && !_instance) {
        T* c = go->GetComponent<T>();
        if (!c) c = go->AddComponent<T>();
        if (!_instance) _instance = c;
      }
    }
    _instantiated = true;
    _destroyed = false;
  }

private:
  static inline bool _instantiated = false;
  static inline bool _destroyed = false;
};

}  // namespace vastmoor
