#include "engine/render/Components.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace engine {
namespace {

template <class T>
void add(std::vector<Ref<T>>& list, T* x) {
  std::erase_if(list, [](const Ref<T>& r) { return !r; });
  list.emplace_back(x);
}

template <class T>
void remove(std::vector<Ref<T>>& list, T* x) {
  std::erase_if(list, [x](const Ref<T>& r) { return !r || r.get() == x; });
}

std::vector<Ref<Renderer>>& renderers() {
  static std::vector<Ref<Renderer>> r;
  return r;
}

std::vector<Ref<Light>>& lights() {
  static std::vector<Ref<Light>> l;
  return l;
}

}  // namespace

Renderer::Renderer(const Renderer& other)
    : Behaviour(other),
      sortingOrder(other.sortingOrder),
      lightmapIndex(other.lightmapIndex),
      lightmapScaleOffset(other.lightmapScaleOffset),
      materials_(other.materials_),
      block_(other.block_) {}

Material* Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].get(); }

void Renderer::setSharedMaterial(Material* m) {
  if (materials_.empty())
    materials_.emplace_back(m);
  else
    materials_[0] = m;
}

std::vector<Material*> Renderer::sharedMaterials() const {
  std::vector<Material*> out;
  out.reserve(materials_.size());
  for (const auto& m : materials_) out.push_back(m.get());
  return out;
}

void Renderer::setSharedMaterials(const std::vector<Material*>& ms) {
  materials_.assign(ms.begin(), ms.end());
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
  if (block.isEmpty())
    block_.reset();
  else
    block_ = block;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_ ? *block_ : MaterialPropertyBlock{}; }

void Renderer::OnEnable() { add(renderers(), this); }
void Renderer::OnDisable() { remove(renderers(), this); }
const std::vector<Ref<Renderer>>& Renderer::enabledRenderers() { return renderers(); }

Mesh* MeshRenderer::drawMesh() {
  auto* f = GetComponent<MeshFilter>();
  return f ? f->sharedMesh() : nullptr;
}

Bounds MeshRenderer::bounds() const {
  auto* f = GetComponent<MeshFilter>();
  Mesh* m = f ? f->sharedMesh() : nullptr;
  if (!m || !transform()) return {};
  Matrix4x4 w = transform()->localToWorldMatrix();
  const Bounds& b = m->bounds();
  Vector3 c = w.MultiplyPoint3x4(b.center), e{};
  for (int r = 0; r < 3; ++r) {
    float v = std::fabs(w(r, 0)) * b.extents.x + std::fabs(w(r, 1)) * b.extents.y + std::fabs(w(r, 2)) * b.extents.z;
    (r == 0 ? e.x : r == 1 ? e.y : e.z) = v;
  }
  return {c, e};
}

void Light::OnEnable() { add(lights(), this); }
void Light::OnDisable() { remove(lights(), this); }
const std::vector<Ref<Light>>& Light::enabledLights() { return lights(); }

}  // namespace engine
