#pragma once
// Cameras: projection, culling, clearing and draw order, and the conversions between world,
// viewport and screen points. The engine's conventions hold in camera space too: left-handed,
// Y up, the camera looks along its +Z, so worldToCameraMatrix keeps +Z forward and
// projectionMatrix maps view depth near..far to clip z -1..1. Viewport points run 0..1 and
// screen points are pixels, both with the origin at the bottom left; their z is the depth in
// world units in front of the camera.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"

namespace engine {

class Shader;

enum class CameraClearFlags : int { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Cloneable<Camera> {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  // The first enabled camera on an active object tagged "MainCamera", or null.
  static Camera* main();
  // Every enabled camera on an active object, by depth (equal depths in scene order).
  static std::vector<Camera*> allCameras();
  static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

  bool orthographic = false;
  float fieldOfView = 60.0f;      // vertical, degrees
  float orthographicSize = 5.0f;  // half the view's height in world units
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  int cullingMask = -1;  // every layer
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.192156866f, 0.301960796f, 0.474509805f, 0.0f};
  bool allowHDR = true;
  float depth = 0.0f;  // draw order: lower first
  // Normalised part of the screen the camera draws into.
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};

  // Where the camera draws instead of the screen (a render texture); pixelRect then measures it.
  Object* targetTexture() const { return targetTexture_.get(); }
  void setTargetTexture(Object* texture) { targetTexture_ = texture; }

  // Draws now, outside the frame's own pass; with a replacement shader, objects whose shader's
  // `tag` value matches a sub-shader of it draw with that sub-shader (empty tag: all of them).
  void Render();
  void RenderWithShader(Shader* shader, const std::string& tag);
  void SetReplacementShader(Shader* shader, const std::string& tag);
  void ResetReplacementShader();
  Object* replacementShader() const { return replacement_.get(); }
  const std::string& replacementTag() const { return replacementTag_; }

  // Width over height: from the pixel rectangle unless set; ResetAspect goes back to that.
  float aspect() const;
  void setAspect(float aspect) { aspect_ = aspect; }
  void ResetAspect() { aspect_ = 0.0f; }

  // The screen (pixels) and its part the camera draws into.
  float pixelWidth() const { return pixelRect().width; }
  float pixelHeight() const { return pixelRect().height; }
  Rect pixelRect() const;

  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const;
  Matrix4x4 projectionMatrix() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point; the point's z plays no part.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // The point at depth z in camera space under a viewport point.
  Vector3 viewportToCamera(Vector3 viewport) const;

  Ref<Object> targetTexture_;
  Ref<Object> replacement_;
  std::string replacementTag_;
  float aspect_ = 0.0f;  // 0: from the pixel rectangle
};

}  // namespace engine
