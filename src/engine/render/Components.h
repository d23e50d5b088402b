#pragma once
// The components that put things on screen: MeshFilter (which mesh), MeshRenderer (with which
// materials, on which layer), Light (directional or point), and ImageEffect, the interface of
// a camera object's components that post-process its image.
#include <memory>
#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/Material.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector4.h"
#include "engine/render/Mesh.h"
#include "engine/render/Properties.h"
#include "engine/render/Sprite.h"

namespace engine {

class Camera;
class RenderTexture;

class MeshFilter : public Cloneable<MeshFilter, Component> {
 public:
  Mesh* sharedMesh() const { return mesh_.get(); }
  void setSharedMesh(Mesh* m) { mesh_ = m; }
  Mesh* mesh() const { return sharedMesh(); }

 private:
  Ref<Mesh> mesh_;
};

class Renderer : public Behaviour {
 public:
  // The first shared material, and all of them (one per sub-mesh; the last repeats).
  Material* sharedMaterial() const;
  void setSharedMaterial(Material* m);
  std::vector<Material*> sharedMaterials() const;
  void setSharedMaterials(const std::vector<Material*>& ms);

  // Per-renderer overrides; an empty block clears them.
  void SetPropertyBlock(const MaterialPropertyBlock& block);
  void GetPropertyBlock(MaterialPropertyBlock& block) const;
  bool HasPropertyBlock() const { return block_.has_value(); }
  // What the draw uses: the block, plus what the renderer adds of its own (a sprite's texture).
  virtual const MaterialPropertyBlock* propertyBlock() const { return block_ ? &*block_ : nullptr; }

  // Drawn when enabled on an active object and visible to the camera's culling mask.
  int sortingOrder = 0;
  int lightmapIndex = -1;
  Vector4 lightmapScaleOffset{1, 1, 0, 0};

  // World-space bounds of what it draws.
  virtual Bounds bounds() const = 0;
  // The mesh it draws for this camera (null: nothing), placed by drawMatrix.
  virtual Mesh* drawMesh(const Camera& camera) = 0;
  virtual Matrix4x4 drawMatrix() const;
  // What it draws with when it has no material (null: the error shader).
  virtual Material* defaultMaterial() const { return nullptr; }
  // Drawn by some camera in the last frame.
  bool isVisible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }

  void OnEnable() override;
  void OnDisable() override;
  // Every renderer that is on, in the order they came on; entries may be null (skip them).
  static const std::vector<Ref<Renderer>>& enabledRenderers();

 protected:
  Renderer() = default;
  Renderer(const Renderer& other);

 private:
  static void compactRenderers();

  std::vector<Ref<Material>> materials_;
  std::optional<MaterialPropertyBlock> block_;
  bool visible_ = false;
  std::size_t slot_ = static_cast<std::size_t>(-1);  // its entry in enabledRenderers() while on
};

class MeshRenderer : public Cloneable<MeshRenderer, Renderer> {
 public:
  Bounds bounds() const override;
  Mesh* drawMesh(const Camera& camera) override;
};

// A strip through its points facing the camera, its width and colour blended from start to end.
// Points are in world space unless useWorldSpace is off (then in the object's space). Without a
// material it draws with "Unlit/Line".
class LineRenderer : public Cloneable<LineRenderer, Renderer> {
 public:
  LineRenderer() = default;
  LineRenderer(const LineRenderer& other);

  int positionCount() const { return static_cast<int>(positions_.size()); }
  void setPositionCount(int n);
  // Indices outside 0..positionCount-1 are ignored (Get gives zero).
  void SetPosition(int index, Vector3 p);
  Vector3 GetPosition(int index) const;
  void SetPositions(const std::vector<Vector3>& points);
  const std::vector<Vector3>& GetPositions() const { return positions_; }

  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float widthMultiplier = 1.0f;
  Color startColor = Color::white();
  Color endColor = Color::white();
  bool useWorldSpace = true;
  bool loop = false;

  Bounds bounds() const override;
  Mesh* drawMesh(const Camera& camera) override;
  Matrix4x4 drawMatrix() const override;
  Material* defaultMaterial() const override;

 private:
  std::vector<Vector3> positions_;
  std::unique_ptr<Mesh> strip_;
};

// A sprite as a quad in the XY plane facing -Z, tinted by color (vertex colours), flipped on
// either axis. Without a material it draws with "Sprites/Default"; the sprite's texture goes to
// "_MainTex" unless a property block sets it.
class SpriteRenderer : public Cloneable<SpriteRenderer, Renderer> {
 public:
  SpriteRenderer() = default;
  SpriteRenderer(const SpriteRenderer& other);

  Sprite* sprite() const { return sprite_.get(); }
  void setSprite(Sprite* s) { sprite_ = s; }
  // A sprite the renderer keeps alive itself (from a scene description's texture).
  void setOwnedSprite(std::shared_ptr<Sprite> s) {
    owned_ = std::move(s);
    sprite_ = owned_.get();
  }
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;

  Bounds bounds() const override;
  Mesh* drawMesh(const Camera& camera) override;
  Material* defaultMaterial() const override;
  const MaterialPropertyBlock* propertyBlock() const override;

 private:
  Ref<Sprite> sprite_;
  std::shared_ptr<Sprite> owned_;
  std::unique_ptr<Mesh> quad_;
  mutable MaterialPropertyBlock merged_;
};

enum class LightType : int { Spot = 0, Directional = 1, Point = 2 };

class Light : public Cloneable<Light> {
 public:
  LightType type = LightType::Directional;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;      // point and spot lights
  float spotAngle = 30.0f;  // spot lights: the cone's full angle in degrees, along the object's forward

  void OnEnable() override;
  void OnDisable() override;
  static const std::vector<Ref<Light>>& enabledLights();
};

// A camera object's component that post-processes the camera's image: OnRenderImage gets the
// image drawn so far (source) and writes the next one (destination; null is the screen).
class ImageEffect {
 public:
  virtual ~ImageEffect() = default;
  virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

}  // namespace engine
