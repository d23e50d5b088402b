/*
 * Keeps track of which renderers and lights are on, and works out what each renderer draws: its
 * mesh, matrix, bounds and property block. OnEnable and OnDisable maintain two static lists, which
 * enabledRenderers and enabledLights hand out by reference. Lines and sprites each refill one mesh
 * of their own in drawMesh, so a returned mesh holds its shape only until that renderer's next
 * call. The lists and meshes have no lock, so calls that touch them must not overlap between
 * threads.
 */
#include "engine/render/Components.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

// Sweeps the whole list at each change, dropping entries whose target is gone. Lights use this;
// renderers go through RendererList to avoid a sweep each time.
template <class T>
void add(std::vector<Ref<T>>& list, T* x) {
  std::erase_if(list, [](const Ref<T>& r) { return !r; });
  list.emplace_back(x);
}

template <class T>
void remove(std::vector<Ref<T>>& list, T* x) {
  std::erase_if(list, [x](const Ref<T>& r) { return !r || r.get() == x; });
}

// The renderers that are on, in the order they came on. A renderer turned off leaves a hole at
// its slot that a compaction closes once holes make up half the list: crowds of thousands come
// and go at constant cost each, and the drawing order stays the order of coming on.
struct RendererList {
  std::vector<Ref<Renderer>> list;
  // Counts only the slots OnDisable emptied; entries of destroyed renderers are not included.
  std::size_t holes = 0;
  // OnEnable compacts at twice this plus 64: after a compaction to 100 entries, at 264, so one
  // sweep is spread over 164 additions.
  std::size_t compacted = 0;  // the size after the last compaction
};

RendererList& renderers() {
  static RendererList r;
  return r;
}

std::vector<Ref<Light>>& lights() {
  static std::vector<Ref<Light>> l;
  return l;
}

}  // namespace

// slot_ and visible_ are left at their defaults: the copy is not on the list until its own
// OnEnable puts it there. It refers to the same materials but has its own property block.
Renderer::Renderer(const Renderer& other)
    : Behaviour(other),
      sortingOrder(other.sortingOrder),
      lightmapIndex(other.lightmapIndex),
      lightmapScaleOffset(other.lightmapScaleOffset),
      materials_(other.materials_),
      block_(other.block_) {}

Material* Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].get(); }

// Replaces the first material only; those for further sub-meshes stay.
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

void Renderer::setSharedMaterials(const std::vector<Material*>& ms) { materials_.assign(ms.begin(), ms.end()); }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
  // An empty block is stored as none, so that HasPropertyBlock turns false and the base
  // propertyBlock returns null.
  if (block.isEmpty())
    block_.reset();
  else
    block_ = block;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& block) const {
  block = block_ ? *block_ : MaterialPropertyBlock{};
}

void Renderer::OnEnable() {
  auto& r = renderers();
  // The slot counts only if its entry is this very renderer, so enabling twice adds no second
  // entry.
  if (slot_ < r.list.size() && r.list[slot_].get() == this) return;
  // Renderers destroyed without being turned off leave dead entries: they go at compactions too.
  if (r.list.size() >= 2 * r.compacted + 64) compactRenderers();
  // Taken after the compaction, which may have shortened the list.
  slot_ = r.list.size();
  r.list.emplace_back(this);
}

void Renderer::OnDisable() {
  auto& r = renderers();
  if (slot_ < r.list.size() && r.list[slot_].get() == this) {
    // Emptied rather than erased: erasing would shift the later entries away from the slots their
    // renderers remember.
    r.list[slot_] = nullptr;
    ++r.holes;
  }
  slot_ = static_cast<std::size_t>(-1);
  // With 10 entries, 5 holes are left alone and the sixth brings a compaction.
  if (r.holes * 2 > r.list.size()) compactRenderers();
}

// Moves live entries forward in order and updates each one's slot_ with it: of A, null, B, the
// last moves from slot 2 to 1. Since out never passes i, no unread entry is overwritten.
void Renderer::compactRenderers() {
  auto& r = renderers();
  std::size_t out = 0;
  for (std::size_t i = 0; i < r.list.size(); ++i) {
    Renderer* x = r.list[i].get();
    if (!x) continue;
    x->slot_ = out;
    if (out != i) r.list[out] = std::move(r.list[i]);
    ++out;
  }
  r.list.resize(out);
  r.holes = 0;
  r.compacted = out;
}

// This is the live list, so turning renderers on or off while walking it can move or reallocate
// its entries.
const std::vector<Ref<Renderer>>& Renderer::enabledRenderers() { return renderers().list; }

Matrix4x4 Renderer::drawMatrix() const {
  return transform() ? transform()->localToWorldMatrix() : Matrix4x4::identity();
}

Mesh* MeshRenderer::drawMesh(const Camera&) {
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
  // Each world extent sums the box's extents weighted by the absolute values of a matrix row,
  // which encloses the turned box without transforming its corners. Extents 1, 2, 3 turned 90
  // degrees about Z become 2, 1, 3.
  for (int r = 0; r < 3; ++r) {
    float v = std::fabs(w(r, 0)) * b.extents.x + std::fabs(w(r, 1)) * b.extents.y + std::fabs(w(r, 2)) * b.extents.z;
    (r == 0 ? e.x : r == 1 ? e.y : e.z) = v;
  }
  return {c, e};
}

// strip_ is left out, so each copy builds its own mesh. A new setting must be added to this list
// by hand, or copies lose it.
LineRenderer::LineRenderer(const LineRenderer& other)
    : Cloneable(other),
      startWidth(other.startWidth),
      endWidth(other.endWidth),
      widthMultiplier(other.widthMultiplier),
      startColor(other.startColor),
      endColor(other.endColor),
      useWorldSpace(other.useWorldSpace),
      loop(other.loop),
      positions_(other.positions_) {}

// A negative count empties the line; a larger one keeps the present points and appends default
// ones.
void LineRenderer::setPositionCount(int n) { positions_.resize(static_cast<std::size_t>(std::max(n, 0))); }

void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index >= 0 && index < positionCount()) positions_[static_cast<std::size_t>(index)] = p;
}

Vector3 LineRenderer::GetPosition(int index) const {
  return index >= 0 && index < positionCount() ? positions_[static_cast<std::size_t>(index)] : Vector3{};
}

void LineRenderer::SetPositions(const std::vector<Vector3>& points) { positions_ = points; }

Matrix4x4 LineRenderer::drawMatrix() const { return useWorldSpace ? Matrix4x4::identity() : Renderer::drawMatrix(); }

Material* LineRenderer::defaultMaterial() const {
  // Made at the first call and shared by every line without a material, so a change to it shows in
  // them all.
  static Material m(Shader::Find("Unlit/Line"));
  return &m;
}

Bounds LineRenderer::bounds() const {
  if (positions_.empty()) return {};
  Matrix4x4 w = drawMatrix();
  // Starts from the first point rather than zero, which would stretch the box to the origin.
  Vector3 lo = w.MultiplyPoint3x4(positions_[0]), hi = lo;
  for (const Vector3& p : positions_) {
    Vector3 q = w.MultiplyPoint3x4(p);
    lo = Vector3::Min(lo, q);
    hi = Vector3::Max(hi, q);
  }
  Bounds b = Bounds::FromMinMax(lo, hi);
  b.Expand(std::max(startWidth, endWidth) * widthMultiplier);
  return b;
}

Mesh* LineRenderer::drawMesh(const Camera& camera) {
  const int n = positionCount();
  if (n < 2) return nullptr;
  if (!strip_) strip_ = std::make_unique<Mesh>("LineRenderer strip");
  Mesh& m = *strip_;
  m.Clear();
  // The camera's position in the points' space: the strip turns its face to it.
  Vector3 eye = camera.transform() ? camera.transform()->position() : Vector3{};
  if (!useWorldSpace) eye = drawMatrix().inverse().MultiplyPoint3x4(eye);
  // A loop repeats its first point to close the strip: 4 points give 5 cross-sections, the last at
  // point 0 again but with the end width and colour.
  const int count = loop ? n + 1 : n;
  // Wraps indices both ways; adding n is needed because -1 % n is negative in C++. With 4 points,
  // -1 gives 3.
  auto point = [&](int i) { return positions_[static_cast<std::size_t>(((i % n) + n) % n)]; };
  std::vector<int> tris;
  for (int i = 0; i < count; ++i) {
    // The blend advances evenly per point, whatever the distances between them.
    float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    Vector3 p = point(i);
    // At an open end the point stands in for its missing neighbour, so the direction comes from
    // the one segment there.
    Vector3 prev = (i > 0 || loop) ? point(i - 1) : p, next = (i < count - 1 || loop) ? point(i + 1) : p;
    Vector3 along = (next - prev).normalized();
    // Perpendicular to both the line and the view direction, which is what turns the strip's face
    // to the camera.
    Vector3 side = Vector3::Cross(along, (eye - p).normalized()).normalized();
    float half = (startWidth + (endWidth - startWidth) * t) * widthMultiplier * 0.5f;
    Color c = Color::Lerp(startColor, endColor, t);
    m.vertices.push_back(p - side * half);
    m.vertices.push_back(p + side * half);
    m.colors.push_back(c);
    m.colors.push_back(c);
    m.uv.push_back({t, 0});
    m.uv.push_back({t, 1});
    if (i > 0) {
      // The previous cross-section's vertices are a and a + 1, this one's a + 2 and a + 3; the
      // second point gives triangles 0, 1, 3 and 0, 3, 2.
      int a = 2 * (i - 1);
      tris.insert(tris.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
  }
  m.SetTriangles(tris, 0);
  return &m;
}

// Copying owned_ makes both renderers owners, so the sprite outlives either one. quad_ and merged_
// are rebuilt on demand.
SpriteRenderer::SpriteRenderer(const SpriteRenderer& other)
    : Cloneable(other),
      color(other.color),
      flipX(other.flipX),
      flipY(other.flipY),
      sprite_(other.sprite_),
      owned_(other.owned_) {}

Material* SpriteRenderer::defaultMaterial() const {
  static Material m(Shader::Find("Sprites/Default"));
  return &m;
}

const MaterialPropertyBlock* SpriteRenderer::propertyBlock() const {
  const MaterialPropertyBlock* own = Renderer::propertyBlock();
  Sprite* s = sprite_.get();
  static const int mainTex = render::PropertyToID("_MainTex");
  // A texture set in the renderer's own block wins over the sprite's; the result may be null when
  // there is no block.
  if (!s || !s->texture() || (own && own->HasProperty(mainTex))) return own;
  // Merged into a separate block so that the texture never enters the one GetPropertyBlock
  // returns. The next call overwrites it.
  merged_ = own ? *own : MaterialPropertyBlock{};
  merged_.SetTexture(mainTex, s->texture());
  return &merged_;
}

Bounds SpriteRenderer::bounds() const {
  Sprite* s = sprite_.get();
  if (!s || !transform()) return {};
  float w = s->rect().width / s->pixelsPerUnit(), h = s->rect().height / s->pixelsPerUnit();
  Vector3 lo{-s->pivot().x * w, -s->pivot().y * h, 0}, hi{lo.x + w, lo.y + h, 0};
  Matrix4x4 m = drawMatrix();
  // Starts as a single corner and grows by the other three, since under rotation any of the four
  // can be outermost.
  Bounds b = Bounds::FromMinMax(m.MultiplyPoint3x4(lo), m.MultiplyPoint3x4(lo));
  for (Vector3 p : {Vector3{hi.x, lo.y, 0}, Vector3{lo.x, hi.y, 0}, hi}) b.Encapsulate(m.MultiplyPoint3x4(p));
  return b;
}

Mesh* SpriteRenderer::drawMesh(const Camera&) {
  Sprite* s = sprite_.get();
  if (!s || !s->texture()) return nullptr;
  if (!quad_) quad_ = std::make_unique<Mesh>("SpriteRenderer quad");
  Mesh& m = *quad_;
  m.Clear();
  const Rect& r = s->rect();
  float w = r.width / s->pixelsPerUnit(), h = r.height / s->pixelsPerUnit();
  float x0 = -s->pivot().x * w, y0 = -s->pivot().y * h;
  // At least 1, so that a texture of size zero does not cause a division by zero below.
  float tw = static_cast<float>(std::max(s->texture()->width(), 1)),
        th = static_cast<float>(std::max(s->texture()->height(), 1));
  // The sprite's rectangle as fractions of the texture: x 64 and width 64 in a 256-pixel texture
  // give u from 0.25 to 0.5.
  float u0 = r.x / tw, v0 = r.y / th, u1 = (r.x + r.width) / tw, v1 = (r.y + r.height) / th;
  // Only the texture coordinates swap, so the image mirrors within the quad and the quad keeps its
  // place around the pivot.
  if (flipX) std::swap(u0, u1);
  if (flipY) std::swap(v0, v1);
  // Corners run lower left, upper left, upper right, lower right; uv and the triangle indices rely
  // on this order.
  m.vertices = {{x0, y0, 0}, {x0, y0 + h, 0}, {x0 + w, y0 + h, 0}, {x0 + w, y0, 0}};
  m.uv = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  m.colors.assign(4, color);
  m.normals.assign(4, Vector3{0, 0, -1});
  m.SetTriangles({0, 1, 2, 0, 2, 3}, 0);
  return &m;
}

void Light::OnEnable() { add(lights(), this); }
void Light::OnDisable() { remove(lights(), this); }
const std::vector<Ref<Light>>& Light::enabledLights() { return lights(); }

}  // namespace engine
