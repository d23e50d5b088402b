// Engine.Object, Component, Behaviour, GameObject and Scene. Engine objects cross as handles:
// a destroyed one raises "attempt to use a destroyed <Type>" on any use.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "framework/lua/LuaTimer.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/ComponentLookup.h"
#include "framework/luaapi/engine/Coroutines.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/SceneValue.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;
using luabind::Value;

// nil and destroyed objects are a no-op for Destroy, as scripts expect.
Object* liveObject(Value v) {
  // This test has to come before the conversion: fetching a destroyed object as a handle raises an
  // error, while Destroy and DestroyImmediate need a quiet null for it.
  if (luabind::isNull(v)) return nullptr;
  return luabind::Conv<Object*>::get(v.L, v.index);
}

// The registries are process-wide: filled by the first Lua state, not by every one.
void registerBuiltinComponents() {
  // A function-local static is initialised once per process, even when several threads arrive
  // together, so the lambda runs for the first Lua state and later calls pass straight through.
  // The true it returns carries no meaning; it only gives the static something to hold.
  static const bool registered = [] {
    RegisterLuaComponentType<Component>("Component");
    RegisterLuaComponentType<Behaviour>("Behaviour");
    RegisterLuaComponentType<Transform>("Transform");
    RegisterLuaComponentType<LuaTimer>("LuaTimer");
    return true;
  }();
  (void)registered;
}

// Destroy and DestroyImmediate take a raw Value instead of an Object reference, so that nil and
// destroyed objects reach liveObject rather than failing while the arguments are converted. A new
// function that should tolerate nil needs the same signature.
void exportObject(luabind::Scope& ns) {
  ns.beginClass<Object>("Object")
      .doc("The base of every engine object")
      .property("name", &Object::name, &Object::setName)
      .doc("The object's name (a component's is its game object's)")
      .method("GetInstanceID", &Object::GetInstanceID)
      .doc("A number unique to this object")
      .function("Destroy",
                [](Value obj, std::optional<float> delay) {
                  // An omitted delay becomes 0, which means the end of this frame. A null from
                  // liveObject skips the call altogether.
                  if (Object* o = liveObject(obj)) Object::Destroy(o, delay.value_or(0.0f));
                })
      .doc("Destroys the object at the end of the frame, or after delay seconds; nil is ignored")
      .params({"obj", "delaySeconds"})
      .function("DestroyImmediate",
                [](Value obj) {
                  if (Object* o = liveObject(obj)) Object::DestroyImmediate(o);
                })
      .doc("Destroys the object at once; nil is ignored")
      .params({"obj"})
      .overloads(
          "Instantiate",
          [](const GameObject& original, Transform* parent) { return GameObject::Instantiate(original, parent); },
          [](const Component& original, Transform* parent) { return GameObject::Instantiate(original, parent); })
      .doc("A deep copy named with (Clone), as a root or under parent")
      .params({"original", "parent"})
      .function("DontDestroyOnLoad",
                [](Object& obj) {
                  // The kept unit is a game object, so a component is swapped for the object it
                  // sits on. An Object that is neither of the two, such as a NavMeshData asset,
                  // matches no branch and the call does nothing.
                  if (auto* g = dynamic_cast<GameObject*>(&obj))
                    GameObject::DontDestroyOnLoad(g);
                  else if (auto* c = dynamic_cast<Component*>(&obj))
                    GameObject::DontDestroyOnLoad(c->gameObject());
                })
      .doc("Keeps the object's whole hierarchy across scene loads")
      .params({"obj"})
      .function("FindObjectOfType",
                [](Value type, std::optional<bool> includeInactive) -> Component* {
                  // The type is resolved once, before the walk, so a bad type argument is dealt
                  // with even when no object is loaded. The string names the calling function.
                  const LuaComponentType& t = ComponentTypeOf(type, "Object.FindObjectOfType");
                  Component* found = nullptr;
                  GameObject::ForEachLoaded(
                      [&](GameObject& g) {
                        // The visitor returns nothing and so cannot stop the walk. The test on
                        // found keeps the first match and spares later objects the lookup: if the
                        // second and third of three objects have the component, the second one's
                        // is kept and the third is not searched.
                        if (!found) found = FindComponent(g, t);
                      },
                      includeInactive.value_or(false));
                  // Still null when no object matched, which Lua sees as nil.
                  return found;
                })
      .doc("The first component of the type in the loaded scenes, or nil")
      .params({"type", "includeInactive"})
      .function("FindObjectsOfType",
                [](Value type, std::optional<bool> includeInactive) {
                  // Resolved the same way as in FindObjectOfType, but with this function's own
                  // name.
                  const LuaComponentType& t = ComponentTypeOf(type, "Object.FindObjectsOfType");
                  std::vector<Component*> out;
                  GameObject::ForEachLoaded(
                      [&](GameObject& g) {
                        // One object can hold several components of the type, so its whole list is
                        // appended. The result follows the order of the walk, and within an object
                        // the order FindComponents gives.
                        for (Component* c : FindComponents(g, t)) out.push_back(c);
                      },
                      includeInactive.value_or(false));
                  // With no match this is an empty list rather than nil, so scripts can loop over
                  // it without a test.
                  return out;
                })
      .doc("Every component of the type in the loaded scenes")
      .params({"type", "includeInactive"})
      .endClass();
}

// The GetComponent family, on both GameObject and Component.
template <class Self, class C, class ToObject>
void exportLookups(C& cls, ToObject toObject, const char* owner) {
  // The lambdas below are stored in the binding and run long after this function has returned.
  // They therefore capture their own copies of the owner name and of toObject, and must not
  // capture by reference. Self has to be named by the caller; the other two template arguments are
  // deduced.
  std::string o = owner;
  // cls is a class description that is still open: the caller begins it, adds members of its own,
  // and ends it only after this call.
  cls.method("GetComponent",
             [toObject, o](const Self& self, Value type) {
               // toObject turns the receiver into the game object to search, which is the only
               // difference between the two classes that use this template. The joined name, for
               // example "Component:GetComponent", is a temporary that lives until the end of the
               // full expression, so its c_str() stays usable during the ComponentTypeOf call.
               return FindComponent(toObject(self), ComponentTypeOf(type, (o + ":GetComponent").c_str()));
             })
      .doc("The first component of a type (name or class table), or nil")
      .params({"type"})
      .method("GetComponents",
              [toObject, o](const Self& self, Value type) {
                return FindComponents(toObject(self), ComponentTypeOf(type, (o + ":GetComponents").c_str()));
              })
      .doc("Every component of a type")
      .params({"type"})
      .method("GetComponentInChildren",
              [toObject, o](const Self& self, Value type, std::optional<bool> includeInactive) {
                // Leaving includeInactive out counts as false, the same default as in the
                // FindObject functions.
                return FindComponentInChildren(toObject(self),
                                               ComponentTypeOf(type, (o + ":GetComponentInChildren").c_str()),
                                               includeInactive.value_or(false));
              })
      .doc("The first component of a type on this object or below")
      .params({"type", "includeInactive"})
      .method("GetComponentsInChildren",
              [toObject, o](const Self& self, Value type, std::optional<bool> includeInactive) {
                return FindComponentsInChildren(toObject(self),
                                                ComponentTypeOf(type, (o + ":GetComponentsInChildren").c_str()),
                                                includeInactive.value_or(false));
              })
      .doc("Every component of a type on this object and below")
      .params({"type", "includeInactive"})
      .method("GetComponentInParent",
              [toObject, o](const Self& self, Value type) {
                // The upward search has no includeInactive argument, unlike the two downward ones,
                // so scripts cannot choose how inactive parents are treated.
                return FindComponentInParent(toObject(self),
                                             ComponentTypeOf(type, (o + ":GetComponentInParent").c_str()));
              })
      .doc("The first component of a type on this object or above")
      .params({"type"});
}

void exportComponents(luabind::Scope& ns) {
  // Kept in a variable instead of one long chain, because exportLookups has to add its methods
  // before endClass is called.
  auto component = ns.beginClass<Component, Object>("Component");
  component.doc("A part of a game object")
      .property("gameObject", &Component::gameObject)
      .doc("The object this component belongs to")
      .property("transform", &Component::transform)
      .doc("The object's transform")
      .property(
          "tag", [](const Component& c) { return c.gameObject() ? c.gameObject()->tag() : std::string(); },
          [](Component& c, std::string tag) {
            // Without a game object the assignment is dropped silently, matching the getter, which
            // then returns an empty string. The tag arrives by value, so it can be moved on.
            if (c.gameObject()) c.gameObject()->setTag(std::move(tag));
          })
      .doc("The object's tag")
      .method("CompareTag", [](const Component& c,
                               std::string_view tag) { return c.gameObject() && c.gameObject()->CompareTag(tag); })
      .doc("Whether the object has this tag")
      .params({"tag"})
      .property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .doc("Enabled, awake and on an active object")
      .method("SendMessage",
              [](const Component& c, const std::string& method, std::optional<std::string> text) {
                // The object test comes first, so a component without a game object returns false
                // and sends nothing. An omitted text is sent as an empty string.
                return c.gameObject() && c.gameObject()->sendMessage(method, text.value_or(""));
              })
      .doc("Sends a named message with one text to the object's components")
      .params({"method", "text"});
  // A component searches through its game object, so comp:GetComponent(t) gives the same result as
  // comp.gameObject:GetComponent(t).
  exportLookups<Component>(
      component, [](const Component& c) -> const GameObject& { return *c.gameObject(); }, "Component");
  component.endClass();

  // The enabled switch and the coroutine methods start at this level. Classes described directly
  // on Component, such as Rigidbody, do not get them. The three coroutine entries are free
  // functions bound as methods.
  ns.beginClass<Behaviour, Component>("Behaviour")
      .doc("A component that can be switched off")
      .property("enabled", &Behaviour::enabled, &Behaviour::setEnabled)
      .doc("Whether it gets its updates")
      .method("StartCoroutine", &StartCoroutine)
      .doc("Runs an Engine.Enumerator, or a function as one, a step per frame or after what it yields")
      .params({"routine"})
      .method("StopCoroutine", &StopCoroutine)
      .doc("Stops a coroutine this behaviour started")
      .params({"coroutine"})
      .method("StopAllCoroutines", &StopAllCoroutines)
      .doc("Stops every coroutine and task this behaviour runs")
      .params({})
      .endClass();
}

void exportGameObject(luabind::Scope& ns) {
  auto go = ns.beginClass<GameObject, Object>("GameObject");
  // Entries added with function are called on the class itself, those added with method on an
  // object. FindWithTag and FindGameObjectWithTag are two Lua names for one C++ function, so a
  // change to it shows under both.
  go.doc("A scene object: a transform and components")
      .function("New", [](std::optional<std::string> name) { return GameObject::Create(name.value_or("GameObject")); })
      .doc("A new root object in the loaded scene: GameObject(name)")
      .params({"name"})
      .function("Find", &GameObject::Find)
      .doc("The first active object with this name or path (\"a/b\"), or nil")
      .params({"nameOrPath"})
      .function("FindWithTag", &GameObject::FindWithTag)
      .doc("The first active object with this tag, or nil")
      .params({"tag"})
      .function("FindGameObjectWithTag", &GameObject::FindWithTag)
      .doc("The first active object with this tag, or nil")
      .params({"tag"})
      .function("FindGameObjectsWithTag", &GameObject::FindGameObjectsWithTag)
      .doc("Every active object with this tag")
      .params({"tag"})
      .property("transform", &GameObject::transform)
      .doc("The object's placement")
      .property("scene", [](const GameObject& g) { return SceneValue::of(g.scene()); })
      .doc("The scene the object is in")
      .property("tag", &GameObject::tag, &GameObject::setTag)
      .doc("The object's tag")
      .property("layer", &GameObject::layer, &GameObject::setLayer)
      .doc("The object's layer, 0-31")
      .property("activeSelf", &GameObject::activeSelf)
      .doc("The object's own active flag")
      .property("activeInHierarchy", &GameObject::activeInHierarchy)
      .doc("Active itself and through all its parents")
      .method("SetActive", &GameObject::SetActive)
      .doc("Turns the object on or off")
      .params({"active"})
      .method("CompareTag", &GameObject::CompareTag)
      .doc("Whether the object has this tag")
      .params({"tag"})
      .method("SendMessage", [](GameObject& g, const std::string& method,
                                std::optional<std::string> text) { return g.sendMessage(method, text.value_or("")); })
      .doc("Sends a named message with one text to the object's components")
      .params({"method", "text"})
      .method("AddComponent",
              [](GameObject& g, Value type) {
                const LuaComponentType& t = ComponentTypeOf(type, "GameObject:AddComponent");
                // A registered type may have no create function. That is tested before anything is
                // built, so a refused call leaves the object as it was. The error names the type,
                // as in "GameObject:AddComponent: a Behaviour cannot be added" if Behaviour had
                // none.
                if (!t.create) throw std::runtime_error("GameObject:AddComponent: a " + t.name + " cannot be added");
                // The component is created unattached, then handed to the object, and what
                // AddComponent returns goes back to the script.
                return g.AddComponent(t.create());
              })
      .doc("Adds a new component of a type (name or class table) and returns it")
      .params({"type"});
  // The explicit return type matters: without it the lambda would return GameObject by value, and
  // the lookups would work on a copy instead of the object itself.
  exportLookups<GameObject>(
      go, [](const GameObject& g) -> const GameObject& { return g; }, "GameObject");
  go.endClass();
}

// A Scene is a small value that a script may hold after the scene is gone, so it should ask
// isLoaded or IsValid before using one it has kept. Both names run the same isValid function.
void exportScene(luabind::Scope& ns) {
  ns.beginClass<SceneValue>("Scene")
      .doc("A loaded scene")
      .byValue()
      .property("name", &SceneValue::name)
      .doc("The scene's name (\"DontDestroyOnLoad\" for the kept objects)")
      .property("handle", [](const SceneValue& s) { return s.handle; })
      .doc("A number unique to the scene")
      .property("isLoaded", &SceneValue::isValid)
      .doc("Whether the scene is still loaded")
      .property("rootCount", &SceneValue::rootCount)
      .doc("How many root objects it has")
      .method("IsValid", &SceneValue::isValid)
      .doc("Whether the scene is still loaded")
      .method("GetRootGameObjects", &SceneValue::GetRootGameObjects)
      .doc("Its root objects, in order")
      .endClass();
}

}  // namespace

// Fills the component registry, which happens once per process, and then describes the classes,
// which happens for each Lua state passed in.
void OpenObjectExports(luabind::State& state) {
  registerBuiltinComponents();
  // root stays in scope for the last step: LuaTimer is described on root and not on ns, so scripts
  // find it outside the Engine table.
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // The calls go from base to derived: Object comes before Component and GameObject, and Component
  // before Behaviour. A new class belongs after the one it names as its base.
  exportObject(ns);
  exportComponents(ns);
  exportGameObject(ns);
  exportScene(ns);
  ExportTransform(ns);
  // The framework's per-frame timer, so that go:AddComponent("LuaTimer") returns it whole.
  root.beginClass<LuaTimer, Behaviour>("LuaTimer")
      .doc("A component calling a callback every frame with the scaled and unscaled time step")
      .method("SetTimerCallback", &LuaTimer::SetTimerCallback)
      .doc("Sets the per-frame callback, replacing an earlier one")
      .params({"callback"})
      .endClass();
}

}  // namespace vastmoor::exports
