/*
 * Turns an object description into live GameObjects in two passes. create() walks the node tree,
 * recording each object in a build list and in an id map; build() then goes through that list,
 * adds the components by way of ComponentRegistry and applies their fields with the finished id
 * map.
 */
#include "engine/assets/DescriptionBuilder.h"

#include <map>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

// Pairs an object with its node in the caller's description, which is pointed to and not copied.
struct Built {
  const ObjectNode* node;
  GameObject* object;
};

// Appends a parent to the list before its children, so components are later added parents first.
// An id of 0 counts as no id and is not recorded; of two nodes with the same id, the later one
// wins.
GameObject* create(const ObjectNode& n, Scene* scene, Transform* parent, std::vector<Built>& out,
                   std::map<long long, GameObject*>& ids) {
  GameObject* g = scene ? scene->CreateGameObject(n.name) : GameObject::Create(n.name);
  if (!g) throw BundleError("no engine to build \"" + n.name + "\" in");
  if (parent) g->transform()->SetParent(parent, false);
  g->setTag(n.tag);
  g->setLayer(n.layer);
  Transform* t = g->transform();
  t->setLocalPosition(n.position);
  t->setLocalRotation(n.rotation);
  t->setLocalScale(n.scale);
  out.push_back({&n, g});
  if (n.id) ids[n.id] = g;
  for (const auto& c : n.children) create(c, scene, t, out, ids);
  return g;
}

}  // namespace

std::vector<GameObject*> DescriptionBuilder::build(const ObjectDescription& desc, Scene* scene, Transform* parent,
                                                   const ComponentFields::AssetResolver& assets) {
  Engine* engine = Engine::current();
  if (!engine) throw BundleError(desc.file() + ": no engine to build in");
  std::vector<GameObject*> roots;
  std::vector<Built> built;
  std::map<long long, GameObject*> ids;
  // Declared outside the try block, so the scope is still open while the catch handler destroys
  // objects.
  Engine::BuildScope scope(*engine);
  try {
    for (const auto& r : desc.roots()) roots.push_back(create(r, scene, parent, built, ids));
    for (const auto& b : built) {
      for (const auto& c : b.node->components) {
        auto entry = ComponentRegistry::Find(c.type);
        if (!entry)
          throw BundleError(desc.file() + ": unknown component type \"" + c.type + "\" on \"" + b.node->name + "\"");
        std::unique_ptr<Component> made = entry->factory();
        if (!made) throw BundleError(desc.file() + ": the factory of " + c.type + " made nothing");
        // Ownership moves to the object here; the raw pointer is only for the field setter.
        Component* comp = b.object->AddComponent(std::move(made));
        if (!comp)
          throw BundleError(desc.file() + ": component " + c.type + " could not be added to \"" + b.node->name + "\"");
        if (entry->setFields) entry->setFields(*comp, ComponentFields(desc.file(), c.type, c.fields, ids, assets));
      }
    }
    // Last, so that an inactive parent does not hide its children's set-up.
    for (const auto& b : built)
      if (!b.node->active) b.object->SetActive(false);
  } catch (...) {
    for (GameObject* r : roots) Object::DestroyImmediate(r);
    throw;
  }
  return roots;
}

}  // namespace engine
