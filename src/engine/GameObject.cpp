/*
 * Builds, searches, copies and destroys the hierarchy of game objects, and delivers the life-cycle
 * callbacks of their components. A parent's Transform owns its child objects and a scene owns its
 * roots, so moving or destroying an object starts by taking it out of that one list. Changes of
 * state end in a sync, which compares what a component has already received with what it should
 * have now, and is put off while the engine is building. Callbacks may change the hierarchy, so
 * the walks that run them use snapshots of references and check again after each call.
 */
#include "engine/GameObject.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {
namespace {

// A callback that throws is logged and the frame goes on.
template <class F>
void guarded(const Component& c, const char* what, F&& f) {
  guardedCall(
      [&] { return std::string(what) + " of a component on '" + (c.gameObject() ? c.gameObject()->name() : "") + "'"; },
      std::forward<F>(f));
}

// References rather than raw pointers, so an entry destroyed during the loop can be noticed and
// skipped. Passing 1 as `from` leaves out the Transform at the head of a component list.
template <class T>
std::vector<Ref<T>> snapshot(const std::vector<std::unique_ptr<T>>& list, std::size_t from = 0) {
  std::vector<Ref<T>> out;
  out.reserve(list.size());
  for (std::size_t i = from; i < list.size(); ++i) out.emplace_back(list[i].get());
  return out;
}

// Compares from the last segment upwards: for "a/b" the object must be named b and its parent a.
// When anchored, the walk must also have run out of parents, so "/a/b" matches only if a is a
// root.
bool matchesPath(const GameObject& g, const std::vector<std::string_view>& segments, bool anchored) {
  const Transform* t = g.transform();
  for (std::size_t i = segments.size(); i-- > 0;) {
    if (!t || t->gameObject()->name() != segments[i]) return false;
    t = t->parent();
  }
  return !anchored || t == nullptr;
}

}  // namespace

// The Transform goes in at index 0 without passing through AddComponent, and other code counts on
// that place. The new object is in no owner list yet: whoever constructs it must put it among a
// scene's roots or a parent's children.
GameObject::GameObject(std::string name, Scene& scene)
    : Object(std::move(name)), engine_(&scene.engine()), scene_(&scene) {
  auto t = std::unique_ptr<Transform>(new Transform());
  t->gameObject_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
  Engine* e = Engine::current();
  if (!e) {
    Log::error("GameObject '" + name + "' cannot be created without an engine");
    return nullptr;
  }
  return e->sceneManager().activeScene().CreateGameObject(std::move(name));
}

void GameObject::ForEachLoaded(const std::function<void(GameObject&)>& fn, bool includeInactive) {
  Engine* e = Engine::current();
  if (!e) return;
  for (Scene* scene : e->sceneManager().loadedScenes()) {
    for (GameObject* root : scene->GetRootGameObjects()) {
      root->visit(
          [&](GameObject& g) {
            fn(g);
            return false;
          },
          includeInactive);
    }
  }
}

// Empty segments are dropped, so "a//b" searches like "a/b", while "" and "/" find nothing. A path
// that isn't anchored may match at any depth. Objects already waiting for destruction are passed
// over.
GameObject* GameObject::Find(std::string_view nameOrPath) {
  bool anchored = !nameOrPath.empty() && nameOrPath.front() == '/';
  std::vector<std::string_view> segments;
  std::string_view rest = nameOrPath;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (!seg.empty()) segments.push_back(seg);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  if (segments.empty()) return nullptr;
  GameObject* found = nullptr;
  Engine* e = Engine::current();
  if (!e) return nullptr;
  for (Scene* scene : e->sceneManager().loadedScenes()) {
    for (GameObject* root : scene->GetRootGameObjects()) {
      root->visit(
          [&](GameObject& g) {
            if (!g.isDestroyPending() && matchesPath(g, segments, anchored)) found = &g;
            return found != nullptr;
          },
          false);
      if (found) return found;
    }
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  ForEachLoaded(
      [&](GameObject& g) {
        if (g.tag_ == tag) out.push_back(&g);
      },
      false);
  return out;
}

// A true result travels up through the callers and ends the whole walk. Without includeInactive,
// an inactive object cuts off its entire branch, since nothing below it can be active in the
// hierarchy.
bool GameObject::visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const {
  if (!isAlive() || (!includeInactive && !activeInHierarchy())) return false;
  auto* self = const_cast<GameObject*>(this);
  if (fn(*self)) return true;
  // Snapshot: the callback may reparent or destroy.
  for (auto& k : snapshot(transform_->children_))
    if (k && k->visit(fn, includeInactive)) return true;
  return false;
}

void GameObject::setLayer(int layer) {
  if (layer < -1 || layer > 31) {
    Log::error("A game object's layer must be in 0..31 or -1, not " + std::to_string(layer));
    return;
  }
  layer_ = layer;
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (!t->gameObject()->activeSelf_) return false;
  return true;
}

// The flag changes before the sync, so callbacks already see the new state. Under an inactive
// ancestor, turning an object on runs no Awake or OnEnable until that ancestor is active too.
void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || !isAlive()) return;
  activeSelf_ = active;
  requestSync();
}

bool GameObject::dontDestroyOnLoad() const { return engine_ && scene_ == &engine_->sceneManager().persistentScene(); }

void GameObject::DontDestroyOnLoad(GameObject* obj) {
  if (!obj || !obj->isAlive()) return;
  GameObject* root = obj->transform_->root()->gameObject();
  Scene& kept = root->engine_->sceneManager().persistentScene();
  if (root->scene_ == &kept) return;
  // Detaching must come before the scene changes: a root's owner list is looked up through its
  // scene_, so the reverse order would search the kept scene and not find it.
  std::unique_ptr<GameObject> owned = root->detachFromOwner();
  if (!owned) return;
  kept.roots_.push_back(std::move(owned));
  root->setSceneRecursive(&kept);
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (!isAlive() || destroying_) {
    Log::error("AddComponent: '" + name() + "' is destroyed");
    return nullptr;
  }
  if (component->gameObject_ || dynamic_cast<Transform*>(component.get())) {
    Log::error("AddComponent: the component already belongs to an object or is a Transform");
    return nullptr;
  }
  Component* c = component.get();
  // The owner is set and the component stored and registered before the sync, because Awake and
  // OnEnable may run inside it and use the object. Outside a build they have run, where due, by
  // the time this returns.
  c->gameObject_ = this;
  components_.push_back(std::move(component));
  engine_->registerComponent(c);
  requestSync(*c);
  return c;
}

std::vector<Component*> GameObject::components() const {
  std::vector<Component*> out;
  for (auto& c : components_)
    if (c->isAlive()) out.push_back(c.get());
  return out;
}

bool GameObject::sendMessage(const std::string& method, const std::string& text) {
  if (!isAlive() || isDestroyPending() || !activeInHierarchy()) return false;
  auto refs = snapshot(components_, 1);
  bool handled = false;
  for (auto& ref : refs) {
    Component* c = ref.get();
    if (!c || !c->canRun()) continue;
    // A component raises only for a message it takes: it received it, and its failure line says so.
    bool received = true;
    guarded(*c, method.c_str(), [&] { received = c->OnMessage(method, text); });
    handled = received || handled;
  }
  return handled;
}

// Life cycle ---------------------------------------------------------------

void GameObject::requestSync() {
  if (engine_->building()) {
    engine_->deferSync(this);
  } else {
    syncLifecycle();
  }
}

void GameObject::requestSync(Component& c) {
  // During a build the whole object is deferred, not just this component. That is harmless for its
  // other components, as a sync repeats no call already delivered.
  if (engine_->building()) {
    engine_->deferSync(this);
  } else {
    syncComponent(c);
  }
}

void GameObject::syncComponent(Component& c) {
  // Awake can destroy the component, so the reference is tested again before the component is
  // touched.
  Ref<Component> ref(&c);
  if (!ref || c.destroying_ || c.gameObject_ != this || isDestroyPending() || destroying_) return;
  if (c.isDestroyPending()) return;
  if (activeInHierarchy() && !c.awoken_) {
    // Set before the call, so a sync started from within Awake does not run Awake a second time.
    c.awoken_ = true;
    guarded(c, "Awake", [&] { c.Awake(); });
    if (!ref || c.destroying_) return;
  }
  // Read afresh, since Awake may have switched the object or an ancestor off. A disabled component
  // on an active object still gets Awake, but its OnEnable waits until it is enabled.
  bool active = activeInHierarchy();
  bool want = active && c.awoken_ && c.isEnabled();
  if (want && !c.on_) {
    c.on_ = true;
    guarded(c, "OnEnable", [&] { c.OnEnable(); });
  } else if (!want && c.on_) {
    c.on_ = false;
    guarded(c, "OnDisable", [&] { c.OnDisable(); });
  }
  // Tasks and timers stop when the object goes inactive; disabling only the component leaves them
  // running.
  if (ref && !activeInHierarchy()) c.stopTasksAndTimers();
}

void GameObject::syncLifecycle() {
  Ref<GameObject> self(this);
  if (!self || destroying_ || isDestroyPending()) return;
  auto comps = snapshot(components_);
  for (auto& ref : comps) {
    if (!self) return;
    if (Component* c = ref.get()) syncComponent(*c);
  }
  if (!self) return;
  // A callback may have moved a child elsewhere since the snapshot, so only those still under this
  // Transform are synced from here.
  for (auto& k : snapshot(transform_->children_))
    if (k && k->transform_->parent_ == transform_) k->syncLifecycle();
}

// Ownership ----------------------------------------------------------------

std::vector<std::unique_ptr<GameObject>>& GameObject::ownerList() const {
  Transform* parent = transform_->parent_;
  return parent ? parent->children_ : scene_->roots_;
}

std::unique_ptr<GameObject> GameObject::detachFromOwner() {
  auto& list = ownerList();
  // Finds nothing for an object not yet placed in a list, and the null result tells callers there
  // is no ownership to move. The Transform's parent_ is left as it was.
  auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<GameObject> owned = std::move(*it);
  list.erase(it);
  return owned;
}

void GameObject::setSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (auto& k : transform_->children_) k->setSceneRecursive(scene);
}

// Parents come before their descendants, and this order is also the order of the callbacks in
// destroyNow.
void GameObject::collectSubtree(std::vector<GameObject*>& out) {
  out.push_back(this);
  for (auto& k : transform_->children_) k->collectSubtree(out);
}

// Destruction --------------------------------------------------------------

void GameObject::markDestroyPending() {
  std::vector<GameObject*> all;
  collectSubtree(all);
  // The qualified call marks just that one object. A virtual call would enter this override again
  // and collect each subtree anew.
  for (GameObject* g : all) g->Object::markDestroyPending();
}

void GameObject::destroyNow() {
  if (!isAlive() || destroying_) return;
  std::vector<GameObject*> all;
  collectSubtree(all);
  // Marked across the hierarchy before any callback runs: a nested destroyNow then returns at
  // once, syncs do nothing, and AddComponent refuses, so the component lists don't grow under the
  // loops below.
  for (GameObject* g : all) g->destroying_ = true;
  // Last calls: every OnDisable of the hierarchy, then every OnDestroy.
  for (GameObject* g : all) {
    for (auto& c : g->components_) {
      if (c->on_ && c->isAlive()) {
        c->on_ = false;
        guarded(*c, "OnDisable", [&] { c->OnDisable(); });
      }
    }
  }
  for (GameObject* g : all) {
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      // A component that never had Awake gets no OnDestroy. Its own flag is set before the call,
      // which keeps it from being delivered twice.
      if (c->awoken_ && c->isAlive() && !c->destroying_) {
        c->destroying_ = true;
        guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
      }
    }
  }
  for (GameObject* g : all) {
    for (auto& c : g->components_) {
      c->destroying_ = true;
      c->stopTasksAndTimers();
      // Expiring waits until the last OnDestroy has returned, so callbacks can still reach the
      // other objects of the hierarchy.
      c->expire();
    }
    g->expire();
  }
  // Only the top object is detached; it owns its descendants through the Transforms, so the whole
  // subtree goes with it. Burying it keeps the memory valid for a callback that is still running
  // on one of these objects.
  if (std::unique_ptr<GameObject> owned = detachFromOwner())
    engine_->bury(std::shared_ptr<GameObject>(std::move(owned)));
}

// Copies -------------------------------------------------------------------

GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent) {
  return instantiate(original, parent, nullptr, nullptr);
}

Component* GameObject::instantiateComponent(const Component& component, Transform* parent) {
  GameObject* src = component.gameObject();
  if (!src) return nullptr;
  Component* copied = nullptr;
  if (!instantiate(*src, parent, &component, &copied)) return nullptr;
  return copied;
}

GameObject* GameObject::instantiate(const GameObject& original, Transform* parent, const Component* wanted,
                                    Component** copyOfWanted) {
  if (!original.isAlive()) {
    Log::error("Instantiate: the original object is destroyed");
    return nullptr;
  }
  // With a destroyed parent the copy becomes a root of the active scene instead of failing.
  if (parent && !parent->isAlive()) parent = nullptr;
  Engine& e = *original.engine_;
  Scene& scene = parent ? *parent->gameObject()->scene_ : e.sceneManager().activeScene();
  GameObject* copy = nullptr;
  Ref<Component> wantedCopy;  // its Awake, run as the scope closes, may destroy it
  {
    // While this scope is open, AddComponent only defers its syncs. Awake therefore first runs
    // when the scope closes, with the copy complete, named and in its place.
    Engine::BuildScope build(e);
    // Built apart and placed at the end, so a copy placed inside its own original is not copied again.
    Component* copied = nullptr;
    std::unique_ptr<GameObject> owned = cloneTree(original, scene, wanted, &copied);
    wantedCopy = Ref<Component>(copied);
    copy = owned.get();
    copy->setName(original.name() + "(Clone)");
    copy->transform_->parent_ = parent;
    (parent ? parent->children_ : scene.roots_).push_back(std::move(owned));
    e.deferSync(copy);
  }
  // Read after the scope has closed, so the caller gets null rather than a stale pointer if the
  // copied component was destroyed in a callback.
  if (copyOfWanted) *copyOfWanted = wantedCopy.get();
  return copy && copy->isAlive() ? copy : nullptr;
}

std::unique_ptr<GameObject> GameObject::cloneTree(const GameObject& src, Scene& scene, const Component* wanted,
                                                  Component** copyOfWanted) {
  // The caller must hold a BuildScope, otherwise AddComponent would run Awake on a half-built
  // tree. The result is unplaced and owned by the caller.
  auto owned = std::unique_ptr<GameObject>(new GameObject(src.name(), scene));
  GameObject* g = owned.get();
  g->tag_ = src.tag_;
  g->layer_ = src.layer_;
  g->activeSelf_ = src.activeSelf_;
  g->transform_->copyLocalFrom(*src.transform_);
  if (wanted == src.transform_ && copyOfWanted) *copyOfWanted = g->transform_;
  // Starts at 1 because the constructor already made the Transform, whose local values were copied
  // above.
  for (std::size_t i = 1; i < src.components_.size(); ++i) {
    const Component& c = *src.components_[i];
    if (!c.isAlive()) continue;
    std::unique_ptr<Component> copy = c.clone();
    if (!copy) {
      Log::warning("Instantiate: a component of '" + src.name() + "' cannot be copied and was left out");
      continue;
    }
    Component* added = g->AddComponent(std::move(copy));
    if (&c == wanted && copyOfWanted) *copyOfWanted = added;
  }
  for (auto& k : src.transform_->children_) {
    if (!k->isAlive()) continue;
    // `wanted` isn't passed down, as it belongs to the top object. Appending in source order keeps
    // the order of the children.
    std::unique_ptr<GameObject> kid = cloneTree(*k, scene);
    kid->transform_->parent_ = g->transform_;
    g->transform_->children_.push_back(std::move(kid));
  }
  return owned;
}

}  // namespace engine
