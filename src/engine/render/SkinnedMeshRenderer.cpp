/*
 * Prepares a mesh for drawing with bones: it keeps the bone list, works out one matrix per bone
 * for the draw and computes the box that encloses the posed figure. When a renderer is copied, its
 * bones still point into the source's hierarchy, so the copy notes where each one stood and looks
 * up its own counterparts on first use. That is why the methods that read the bones call rebind
 * first. If the bones do not fit the mesh, prepareSkin returns false, the reason is logged once
 * and the bounds are those of the unskinned mesh.
 */
#include "engine/render/SkinnedMeshRenderer.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/ComponentTypes.h"

namespace engine {

namespace {

// Where `target` stands seen from `from`: levels up to a common ancestor, then the path down.
bool relativePath(const Transform* from, const Transform* target, int& up, std::string& down) {
  // From Hero/Body to Hero/Hips/Spine: Body is not above Spine, so `up` becomes 1, and from Hero
  // the path down is "Hips/Spine". A target equal to `from` gives 0 and an empty path. False means
  // the two share no ancestor.
  up = 0;
  for (const Transform* a = from; a; a = a->parent(), ++up) {
    std::string path;
    const Transform* t = target;
    while (t && t != a) {
      path = t->gameObject()->name() + (path.empty() ? "" : "/" + path);
      t = t->parent();
    }
    if (t == a) {
      down = path;
      return true;
    }
  }
  return false;
}

}  // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(const SkinnedMeshRenderer& other)
    : Cloneable<SkinnedMeshRenderer, Renderer>(other),
      mesh_(other.mesh_),
      bones_(other.bones_),
      rootBone_(other.rootBone_),
      localBounds_(other.localBounds_),
      localBoundsSet_(other.localBoundsSet_) {
  const Transform* self = other.transform();
  if (!self) return;
  auto keep = [&](const Transform* t) {
    Relative r;
    // -1 marks a bone outside the source's tree; rebind then keeps the original pointer, so the
    // copy shares that bone.
    if (t && !relativePath(self, t, r.up, r.down)) r.up = -1;
    relative_.push_back(r);
  };
  for (const auto& b : other.bones_) keep(b.get());
  // The root bone goes in last, after one entry per bone, and rebind relies on this when it reads
  // relative_.back().
  keep(other.rootBone_.get());
  rebind_ = true;
}

void SkinnedMeshRenderer::rebind() const {
  if (!rebind_) return;
  const Transform* self = transform();
  if (!self) return;  // not placed yet
  // Cleared only once there is a transform to search from, so earlier calls leave the work for
  // later.
  rebind_ = false;
  auto find = [&](const Relative& r, Transform* fallback) -> Transform* {
    if (r.up < 0) return fallback;
    const Transform* a = self;
    for (int i = 0; i < r.up && a; ++i) a = a->parent();
    if (!a) return fallback;
    Transform* t = r.down.empty() ? const_cast<Transform*>(a) : a->Find(r.down);
    return t ? t : fallback;
  };
  // A counterpart that is not found keeps the old pointer rather than leaving the slot empty.
  for (std::size_t i = 0; i < bones_.size() && i < relative_.size(); ++i) bones_[i] = find(relative_[i], bones_[i].get());
  if (!relative_.empty()) rootBone_ = find(relative_.back(), rootBone_.get());
  relative_.clear();
}

void SkinnedMeshRenderer::setSharedMesh(Mesh* m) {
  mesh_ = m;
  // Forgetting the last complaint lets a problem with the new mesh be logged even if its text is
  // the same.
  warned_.clear();
}

std::vector<Transform*> SkinnedMeshRenderer::bones() const {
  rebind();
  std::vector<Transform*> out;
  out.reserve(bones_.size());
  for (const auto& b : bones_) out.push_back(b.get());
  return out;
}

void SkinnedMeshRenderer::setBones(const std::vector<Transform*>& bones) {
  // Must come before the assignment: a rebind still pending would otherwise overwrite the new
  // bones with the copied ones.
  rebind();  // the root bone's too
  bones_.assign(bones.begin(), bones.end());
  warned_.clear();
}

Bounds SkinnedMeshRenderer::localBounds() const {
  if (localBoundsSet_) return localBounds_;
  Mesh* m = mesh_.get();
  return m ? m->bounds() : Bounds{};
}

void SkinnedMeshRenderer::setLocalBounds(const Bounds& b) {
  localBounds_ = b;
  localBoundsSet_ = true;
}

namespace {

// The axis-aligned box around a transformed box. Absolute matrix entries add up each axis's reach
// whatever its sign: a quarter turn about z takes extents (1, 2, 3) to (2, 1, 3).
Bounds carried(const Matrix4x4& w, const Bounds& b) {
  Vector3 c = w.MultiplyPoint3x4(b.center), e{};
  for (int r = 0; r < 3; ++r) {
    const float v = std::fabs(w(r, 0)) * b.extents.x + std::fabs(w(r, 1)) * b.extents.y +
                    std::fabs(w(r, 2)) * b.extents.z;
    (r == 0 ? e.x : r == 1 ? e.y : e.z) = v;
  }
  return {c, e};
}

}  // namespace

bool SkinnedMeshRenderer::bonesUsable() const {
  Mesh* m = mesh_.get();
  // A mesh without weights or bind poses is simply not skinned, so this case logs nothing.
  if (!m || m->boneWeights.empty() || m->bindposes.empty()) return false;
  auto complain = [&](const std::string& why) {
    // This runs for each draw and bounds query, so the same reason is logged once until it changes
    // or the mesh or bones are set again.
    if (warned_ == why) return false;
    warned_ = why;
    Log::error("SkinnedMeshRenderer \"" + name() + "\": " + why + "; drawing the bind pose");
    return false;
  };
  if (m->bindposes.size() > static_cast<std::size_t>(kMaxBones))
    return complain("mesh \"" + m->name() + "\" has " + std::to_string(m->bindposes.size()) +
                    " bones, more than the " + std::to_string(kMaxBones) + " a skinned draw takes");
  if (bones_.size() != m->bindposes.size())
    return complain("it has " + std::to_string(bones_.size()) + " bones for the " +
                    std::to_string(m->bindposes.size()) + " bind poses of mesh \"" + m->name() + "\"");
  return true;
}

Matrix4x4 SkinnedMeshRenderer::boneMatrix(std::size_t i) const {
  Transform* b = bones_[i].get();
  const Transform* self = transform();
  if (!b || !self) return Matrix4x4::identity();
  // Read from the right: the bind pose takes a mesh point into the bone's space, the bone carries
  // it to the world, and the last factor brings it into this renderer's space, ready for its usual
  // world matrix. A missing bone gives identity above, leaving its vertices where the mesh has
  // them. Call only after bonesUsable, which ensures that index i exists in both lists.
  return self->worldToLocalMatrix() * b->localToWorldMatrix() * mesh_->bindposes[i];
}

bool SkinnedMeshRenderer::prepareSkin() {
  rebind();
  if (!bonesUsable()) return false;
  // Three rows of four floats per bone; the fourth row of an affine matrix is fixed and is left
  // out. Bone 2, row 1, column 3 lands at 24 + 7 = 31.
  rows_.assign(bones_.size() * 12, 0.0f);
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const Matrix4x4 m = boneMatrix(i);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) rows_[i * 12 + static_cast<std::size_t>(r * 4 + c)] = m(r, c);
  }
  return true;
}

Bounds SkinnedMeshRenderer::bounds() const {
  rebind();
  Mesh* m = mesh_.get();
  const Transform* self = transform();
  if (!m || !self) return {};
  if (localBoundsSet_) {
    // Bounds set by hand are in the root bone's space, so they follow it when the figure moves
    // away from this object.
    const Transform* root = rootBone_.get() ? rootBone_.get() : self;
    return carried(root->localToWorldMatrix(), localBounds_);
  }
  const Matrix4x4 world = self->localToWorldMatrix();
  if (!bonesUsable()) return carried(world, m->bounds());
  // Each skinned vertex is a weighted mean of its bone-carried copies, and each copy lies in
  // that bone's carried box: together the boxes hold the whole figure.
  Bounds out = carried(world * boneMatrix(0), m->bounds());
  for (std::size_t i = 1; i < bones_.size(); ++i) out.Encapsulate(carried(world * boneMatrix(i), m->bounds()));
  return out;
}

Mesh* SkinnedMeshRenderer::drawMesh(const Camera&) { return mesh_.get(); }

void SkinnedMeshRenderer::Register() {
  ComponentRegistry::Register(
      "SkinnedMeshRenderer", [] { return std::make_unique<SkinnedMeshRenderer>(); },
      [](Component& c, const ComponentFields& f) {
        auto& r = static_cast<SkinnedMeshRenderer&>(c);
        if (f.has("mesh")) r.setSharedMesh(f.asset<Mesh>("mesh"));
        render::ReadMaterialFields(r, f);
        if (f.has("bones")) {
          std::vector<Transform*> bones;
          // A missing object keeps its place as null, because bone i must stay paired with bind
          // pose i.
          for (GameObject* g : f.objects("bones")) bones.push_back(g ? g->transform() : nullptr);
          r.setBones(bones);
        }
        if (GameObject* root = f.object("rootBone")) r.setRootBone(root->transform());
        r.sortingOrder = f.getInt("sortingOrder", r.sortingOrder);
      });
}

namespace render {

// Wraps a shader's vertex code for skinning. GLSL wants #version ahead of other code, so the
// defines go right after that line, or to the front when it is not found. The added main runs
// vm_Skin before vm_ShaderMain, and #undef keeps a macro named main from renaming this entry
// point.
std::string skinnedVertexSource(const std::string& prelude, const std::string& body) {
  std::string out = prelude;
  const std::string version = "#version 330 core\n";
  const auto at = out.find(version);
  const std::string defines =
      "#define VM_SKINNED\n#define VM_MAX_BONES " + std::to_string(SkinnedMeshRenderer::kMaxBones) + "\n";
  if (at == std::string::npos)
    out = defines + out;
  else
    out.insert(at + version.size(), defines);
  return out + body + "\n#undef main\nvoid main() {\n  vm_Skin();\n  vm_ShaderMain();\n}\n";
}

}  // namespace render
}  // namespace engine
