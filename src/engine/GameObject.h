#pragma once
// Scene objects: a name, tag, layer, active flag, a Transform and components.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
 public:
  ~GameObject() override;

  // A new root object in the loaded scene of the current engine; null (with an error line)
  // when no engine exists.
  static GameObject* Create(std::string name = "GameObject");
  // The first active object with this name, or with this path ("a/b/c"; a leading "/"
  // anchors the path at a root).
  static GameObject* Find(std::string_view nameOrPath);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
  // A deep copy of the hierarchy with its components, named with "(Clone)"; a root of the
  // loaded scene, or a child of parent keeping its local placement.
  static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
  // The copy's counterpart of a component of the original.
  template <class T>
  static T* Instantiate(const T& component, Transform* parent = nullptr);
  // Moves the object's whole hierarchy (from its root) into the scene kept across loads.
  static void DontDestroyOnLoad(GameObject* obj);
  // Every object of the loaded scenes (the kept scene first, then the loaded one), depth first.
  static void ForEachLoaded(const std::function<void(GameObject&)>& fn, bool includeInactive);

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }
  Engine* engine() const { return engine_; }

  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  // 0-31, or -1 for none; anything else is refused with an error line.
  void setLayer(int layer);
  // Baked into static lighting (light maps restored on template copies set it).
  bool isStatic = false;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  // Runs Awake/OnEnable or OnDisable down the hierarchy as objects turn on or off.
  void SetActive(bool active);
  bool dontDestroyOnLoad() const;

  template <class T, class... Args>
  requires(std::is_base_of_v<Component, T> && !std::is_base_of_v<Transform, T>) T* AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Takes a component made elsewhere (a factory, the Lua side); null with an error when it
  // already belongs to an object or is a Transform.
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // This object first, then its descendants depth first; inactive ones only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  std::vector<Component*> components() const;

  // Calls OnMessage(method, text) on each component of this active object; true when one
  // of them handled it or raised while handling it (the raise is logged as its failure).
  bool sendMessage(const std::string& method, const std::string& text = {});

  // Depth first over this object and its descendants; fn returns true to stop.
  bool visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const;

 protected:
  Engine* owningEngine() const override { return engine_; }
  void markDestroyPending() override;
  void destroyNow() override;

 private:
  friend class Scene;
  friend class SceneManager;
  friend class Transform;
  friend class Component;
  friend class Behaviour;
  friend class Engine;

  GameObject(std::string name, Scene& scene);
  // `wanted`, a component of src itself, has its copy (if it could be copied) left in `copyOfWanted`.
  static std::unique_ptr<GameObject> cloneTree(const GameObject& src, Scene& scene, const Component* wanted = nullptr,
                                               Component** copyOfWanted = nullptr);
  static GameObject* instantiate(const GameObject& original, Transform* parent, const Component* wanted,
                                 Component** copyOfWanted);
  // Null when the component has no object or cannot be copied.
  static Component* instantiateComponent(const Component& component, Transform* parent);

  // Delivers the life-cycle calls the current state calls for (deferred while a scene is
  // being built or a hierarchy copied).
  void requestSync();
  void requestSync(Component& c);
  void syncLifecycle();
  void syncComponent(Component& c);
  std::unique_ptr<GameObject> detachFromOwner();
  std::vector<std::unique_ptr<GameObject>>& ownerList() const;
  void setSceneRecursive(Scene* scene);
  void collectSubtree(std::vector<GameObject*>& out);

  Engine* engine_;
  Scene* scene_;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;  // [0] is the Transform
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroying_ = false;
};

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->isAlive()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->isAlive()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  visit([&](GameObject& g) { return (found = g.GetComponent<T>()) != nullptr; }, includeInactive);
  return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  visit(
      [&](GameObject& g) {
        for (T* t : g.GetComponents<T>()) out.push_back(t);
        return false;
      },
      includeInactive);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->parent())
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

template <class T>
T* GameObject::Instantiate(const T& component, Transform* parent) {
  return dynamic_cast<T*>(instantiateComponent(component, parent));
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

// Every component of type T in the loaded scenes: on active objects only, unless asked.
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  GameObject::ForEachLoaded(
      [&](GameObject& g) {
        for (T* t : g.GetComponents<T>()) out.push_back(t);
      },
      includeInactive);
  return out;
}

}  // namespace engine
