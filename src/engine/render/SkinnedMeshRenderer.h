#pragma once
// A mesh bent by bones: each vertex follows up to four bone transforms by its weights, skinned
// on the GPU by the skinned variant of its material's shader (every shader gets one: see
// _prelude.glsl). A bone's matrix is the renderer's worldToLocal * bone.localToWorld * bind
// pose, so the skinned vertex is in the renderer's object space and placed by its transform.
// Up to kMaxBones bones; a mesh with more draws its bind pose after one error line, as does
// a bone list that does not match the mesh's bind poses.
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/render/Components.h"

namespace engine {

class SkinnedMeshRenderer : public Cloneable<SkinnedMeshRenderer, Renderer> {
 public:
  static constexpr int kMaxBones = 64;

  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer& other);

  Mesh* sharedMesh() const { return mesh_.get(); }
  void setSharedMesh(Mesh* m);
  // One transform per bind pose of the mesh (null entries keep their vertices in the bind pose).
  // A copy made by Instantiate binds to the bones of its own hierarchy at first use.
  std::vector<Transform*> bones() const;
  void setBones(const std::vector<Transform*>& bones);
  // What localBounds is relative to (null: the renderer's own object).
  Transform* rootBone() const {
    rebind();
    return rootBone_.get();
  }
  void setRootBone(Transform* t) {
    rebind();
    rootBone_ = t;
  }
  // Bounds in rootBone's space. Until set, bounds() holds the mesh's box as each bone carries it.
  Bounds localBounds() const;
  void setLocalBounds(const Bounds& b);

  Bounds bounds() const override;
  Mesh* drawMesh(const Camera& camera) override;

  // Computes this frame's bone rows; false when the draw takes the bind pose (no mesh, no
  // bones, too many). RenderSystem calls it before queueing the renderer's draws.
  bool prepareSkin();
  // Three rows (x, y, z of the affine matrix) per bone, 12 floats a bone.
  const std::vector<float>& boneRows() const { return rows_; }

  // Lets descriptions name it "SkinnedMeshRenderer" with "mesh", "materials" (or "material"),
  // "bones" and "rootBone" (object references), "sortingOrder".
  static void Register();

 private:
  bool bonesUsable() const;
  Matrix4x4 boneMatrix(std::size_t i) const;

  Ref<Mesh> mesh_;
  // Mutable: a copy binds them at its first use, which may be a read.
  mutable std::vector<Ref<Transform>> bones_;
  mutable Ref<Transform> rootBone_;
  // A copy finds its own bones (and root bone, last) where the original's stood relative to it:
  // levels up from the renderer's object, then the path down.
  struct Relative {
    int up = -1;  // -1: no bone
    std::string down;
  };
  mutable std::vector<Relative> relative_;
  mutable bool rebind_ = false;
  void rebind() const;
  Bounds localBounds_;
  bool localBoundsSet_ = false;
  std::vector<float> rows_;
  mutable std::string warned_;  // the last complaint, said once
};

namespace render {
// The vertex stage of a shader's skinned variant from the prelude's and the shader's parts.
std::string skinnedVertexSource(const std::string& prelude, const std::string& body);
}  // namespace render

}  // namespace engine
