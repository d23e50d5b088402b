#pragma once
// Components that put a camera or a line renderer to particular use: a depth camera publishing its
// texture and matrix as shader globals, a camera rendering off-screen that hands out captures of
// a centred rectangle, and a flat circle drawn with a line renderer.
#include <functional>
#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/Texture2D.h"
#include "engine/math/Vector3.h"
#include "engine/render/Components.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace vastmoor {

class DepthTextureCamera : public engine::Cloneable<DepthTextureCamera> {
 public:
  static constexpr const char* kShaderName = "vemto/DeapthTextureShader";
  static constexpr const char* kTextureGlobal = "vemto_DepthTexture";
  static constexpr const char* kMatrixGlobal = "vemto_ProjectionMatrix";
  static constexpr const char* kReplacementTag = "RenderType";

  engine::Ref<engine::Camera> _camera;
  // Given by scene data; without it the camera draws to the screen and the global stays empty.
  engine::Ref<engine::RenderTexture> _rt;
  engine::Ref<engine::Shader> encodeShader;

  // World to depth texture (bias x projection x view) of lightCamera as the global matrix name.
  static void SetLightMatrix(engine::Camera* lightCamera, const std::string& name);
  // The bias x projection x view matrix SetLightMatrix publishes.
  static engine::Matrix4x4 LightMatrix(const engine::Camera& lightCamera);

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void renderDepth();
  bool started_ = false;
};

class CameraRenderTo : public engine::Cloneable<CameraRenderTo> {
 public:
  using Handler = std::function<void(std::unique_ptr<engine::Texture2D>)>;

  engine::Ref<engine::RenderTexture> rt;
  engine::Ref<engine::Camera> mCamera;

  CameraRenderTo() = default;
  CameraRenderTo(const CameraRenderTo& other);
  ~CameraRenderTo() override;

  // Switches the object on and captures the rectangle of width x height centred on the screen
  // centre plus the offsets: after one frame, then every frame (time 0), every time seconds
  // (time > 0) or once (time < 0, then the object goes off). Each capture is a new texture.
  void StartRender(float center_x_offset, float center_y_offset, float width, float height, float time,
                   Handler RenderHandler);
  // Ends every capture by switching the object off.
  void StopRender();

  // The pixel rectangle a capture of that size and offset reads on the current screen.
  static engine::Rect CaptureRect(float center_x_offset, float center_y_offset, float width, float height);

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Task capture(float cx, float cy, float w, float h, float time, Handler handler);
  void dropTarget();
  std::unique_ptr<engine::RenderTexture> owned_;
};

class DrawCircle : public engine::Cloneable<DrawCircle> {
 public:
  static constexpr float kDefaultRadius = 782.0f;
  static constexpr int kPointCount = 101;

  // 101 points around center in the horizontal plane, from t's forward direction, every 3.6
  // degrees about the vertical axis; the last point closes the circle.
  static void ToDrawCircle(engine::Transform* t, engine::Vector3 center, float radius);
  // t's line renderer, added (start and end width 0.1) when missing.
  static engine::LineRenderer* GetLineRenderer(engine::Transform* t);

  void Start() override;
};

}  // namespace vastmoor
