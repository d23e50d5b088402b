/*
 * Gives each property name a small integer id and stores values under those ids. Names and ids
 * share one process-wide registry that only grows, so an id stays valid once handed out. Property
 * blocks read through a typed lookup that treats a missing value and one of another kind alike,
 * giving a default.
 */
#include "engine/render/Properties.h"

#include <deque>
#include <unordered_map>

#include "engine/render/Texture.h"

namespace engine::render {
namespace {

struct Names {
  std::unordered_map<std::string, int> ids;
  std::deque<std::string> names;  // stable addresses
};

Names& names() {
  static Names n;
  return n;
}

}  // namespace

const char* kindName(PropertyKind k) {
  switch (k) {
    case PropertyKind::Float: return "float";
    case PropertyKind::Vector: return "vector";
    case PropertyKind::Matrix: return "matrix";
    case PropertyKind::Texture: return "texture";
  }
  return "?";
}

int PropertyToID(const std::string& name) {
  auto& n = names();
  // The next id is the number of names so far, which is also its position in the deque: the third
  // name gets 2.
  auto [it, added] = n.ids.try_emplace(name, static_cast<int>(n.names.size()));
  if (added) n.names.push_back(name);
  return it->second;
}

const std::string& PropertyName(int id) {
  static const std::string none;
  auto& n = names();
  return id >= 0 && static_cast<std::size_t>(id) < n.names.size() ? n.names[static_cast<std::size_t>(id)] : none;
}

// Relies on PropertyKind listing the kinds in the same order as the variant's alternatives.
PropertyKind kindOf(const PropertyValue& v) { return static_cast<PropertyKind>(v.index()); }

// Replaces in place, so an id has at most one entry. Adding one may move the others, which ends
// pointers got from find.
void PropertyTable::set(int id, PropertyValue v) {
  for (auto& e : entries_)
    if (e.id == id) {
      e.value = std::move(v);
      return;
    }
  entries_.push_back({id, std::move(v)});
}

const PropertyValue* PropertyTable::find(int id) const {
  for (const auto& e : entries_)
    if (e.id == id) return &e.value;
  return nullptr;
}

bool PropertyTable::erase(int id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->id == id) {
      entries_.erase(it);
      return true;
    }
  return false;
}

}  // namespace engine::render

namespace engine {

template <class T>
static const T* as(const render::PropertyTable& t, int id) {
  const render::PropertyValue* v = t.find(id);
  return v ? std::get_if<T>(v) : nullptr;
}

float MaterialPropertyBlock::GetFloat(int id) const {
  auto* v = as<float>(table_, id);
  return v ? *v : 0.0f;
}
Vector4 MaterialPropertyBlock::GetVector(int id) const {
  auto* v = as<Vector4>(table_, id);
  return v ? *v : Vector4{};
}
Color MaterialPropertyBlock::GetColor(int id) const {
  Vector4 v = GetVector(id);
  return {v.x, v.y, v.z, v.w};
}
Matrix4x4 MaterialPropertyBlock::GetMatrix(int id) const {
  auto* v = as<Matrix4x4>(table_, id);
  return v ? *v : Matrix4x4{};
}
Texture* MaterialPropertyBlock::GetTexture(int id) const {
  auto* v = as<Ref<Texture>>(table_, id);
  return v ? v->get() : nullptr;
}

}  // namespace engine
