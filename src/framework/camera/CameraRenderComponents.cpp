/*
 * Drives cameras and line renderers from component callbacks. The depth part draws once in Start,
 * publishes its texture and matrix as shader globals, then redraws by hand in Update with its
 * camera disabled. The capture part owns an off-screen target from Awake to OnDestroy and runs a
 * task that reads rectangles out of it and passes the textures to a handler; its object being on
 * or off is what starts and ends that work. The circle part computes its points once.
 */
#include "framework/camera/CameraRenderComponents.h"

#include <cmath>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/render/RenderSystem.h"

namespace vastmoor {

using engine::Application;
using engine::Camera;
using engine::Matrix4x4;
using engine::Shader;

// --- DepthTextureCamera ---

Matrix4x4 DepthTextureCamera::LightMatrix(const Camera& lightCamera) {
  // Moves x and y from the clip range -1..1 to the texture range 0..1: -1 * 0.5 + 0.5 = 0 and 1 *
  // 0.5 + 0.5 = 1. The offset sits in column 3, so it is scaled by w and survives the perspective
  // divide.
  Matrix4x4 bias;
  bias(0, 0) = 0.5f;
  bias(0, 3) = 0.5f;
  bias(1, 1) = 0.5f;
  bias(1, 3) = 0.5f;
  // OpenGL draws to the screen and into textures with one projection convention.
  return bias * lightCamera.projectionMatrix() * lightCamera.worldToCameraMatrix();
}

// Without a light camera the global keeps the value it had.
void DepthTextureCamera::SetLightMatrix(Camera* lightCamera, const std::string& name) {
  if (!lightCamera) return;
  Shader::SetGlobalMatrix(Shader::PropertyToID(name), LightMatrix(*lightCamera));
}

void DepthTextureCamera::Awake() { _camera = gameObject()->GetComponent<Camera>(); }

void DepthTextureCamera::Start() {
  Camera* cam = _camera.get();
  if (!cam) return;
  encodeShader = Shader::Find(kShaderName);
  cam->setTargetTexture(_rt.get());
  Shader::SetGlobalTexture(Shader::PropertyToID(kTextureGlobal), _rt.get());
  renderDepth();
  // Published once, with the camera's pose at this moment; Update redraws the depth but leaves the
  // matrix alone.
  SetLightMatrix(cam, kMatrixGlobal);
  // From now on it draws only through this component.
  cam->setEnabled(false);
  // Set last, so Update stays idle on an object where Start found no camera.
  started_ = true;
}

void DepthTextureCamera::Update() {
  if (started_) renderDepth();
}

void DepthTextureCamera::renderDepth() {
  if (Camera* cam = _camera.get()) cam->RenderWithShader(encodeShader.get(), kReplacementTag);
}

// --- CameraRenderTo ---

CameraRenderTo::CameraRenderTo(const CameraRenderTo& other) : Cloneable(other) {}

CameraRenderTo::~CameraRenderTo() = default;

// On a 1920 x 1080 screen, a 400 x 200 capture without offset starts at x = 960 - 200 = 760 and y
// = 540 - 100 = 440.
engine::Rect CameraRenderTo::CaptureRect(float cx, float cy, float width, float height) {
  const auto& app = Application::instance();
  return {cx + app.screenWidth() / 2.0f - width / 2.0f, cy + app.screenHeight() / 2.0f - height / 2.0f, width, height};
}

void CameraRenderTo::Awake() {
  mCamera = gameObject()->GetComponent<Camera>();
  const auto& app = Application::instance();
  owned_ = std::make_unique<engine::RenderTexture>(app.screenWidth(), app.screenHeight(), 24);
  owned_->setName("CameraRenderTo");
  // owned_ keeps the texture alive; rt is a reference to it for scripts and for the checks below.
  rt = owned_.get();
  if (mCamera) mCamera->setTargetTexture(rt.get());
  if (!gameObject()->transform()->parent()) engine::GameObject::DontDestroyOnLoad(gameObject());
  gameObject()->SetActive(false);
}

void CameraRenderTo::OnDestroy() { dropTarget(); }

// The camera lets go of the texture before it is freed, and only if it still draws there, so a
// target set from elsewhere stays. Clearing rt makes a second call do nothing.
void CameraRenderTo::dropTarget() {
  if (!rt) return;
  if (mCamera && mCamera->targetTexture() == rt.get()) mCamera->setTargetTexture(nullptr);
  rt = nullptr;
  owned_.reset();
}

// Each call starts a further task and cancels none, so two calls capture side by side until
// StopRender.
void CameraRenderTo::StartRender(float cx, float cy, float width, float height, float time, Handler handler) {
  gameObject()->SetActive(true);
  StartTask(capture(cx, cy, width, height, time, std::move(handler)));
}

void CameraRenderTo::StopRender() { gameObject()->SetActive(false); }

engine::Task CameraRenderTo::capture(float cx, float cy, float w, float h, float time, Handler handler) {
  // Gives the camera, just switched on, a frame to draw into rt before the first read.
  co_await engine::NextFrame{};
  for (;;) {
    // Fractions are cut off, so a width of 0.9 becomes 0 and ends in the warning.
    const int tw = static_cast<int>(w), th = static_cast<int>(h);
    if (!engine::render::RenderSystem::instance().drawing()) {
      // Rendering is off: there is no picture to hand out.
    } else if (tw < 1 || th < 1 || !rt) {
      engine::Log::warning("CameraRenderTo.StartRender: nothing to capture (size " + std::to_string(tw) + " x " +
                           std::to_string(th) + (rt ? ")" : ", no render texture)"));
    } else {
      // ReadPixels reads from the active render texture, so rt takes that place for the read. The
      // former one is back before the handler runs.
      auto* before = engine::RenderTexture::active();
      engine::RenderTexture::setActive(rt.get());
      auto tex = std::make_unique<engine::Texture2D>(tw, th, engine::render::TextureFormat::RGB8, false);
      tex->ReadPixels(CaptureRect(cx, cy, w, h), 0, 0);
      tex->Apply();
      engine::RenderTexture::setActive(before);
      if (handler) handler(std::move(tex));
    }
    // The wait follows failed rounds too: with a negative time, a round that had nothing to
    // capture still ends the task, and the handler is never called.
    if (time == 0.0f) {
      co_await engine::NextFrame{};
    } else if (time > 0.0f) {
      co_await engine::WaitForSeconds{time};
    } else {
      gameObject()->SetActive(false);
      co_return;
    }
  }
}

// --- DrawCircle ---

engine::LineRenderer* DrawCircle::GetLineRenderer(engine::Transform* t) {
  if (!t) return nullptr;
  auto* line = t->gameObject()->GetComponent<engine::LineRenderer>();
  if (!line) {
    line = t->gameObject()->AddComponent<engine::LineRenderer>();
    // Widths are set on a new renderer only; one already on the object keeps its own.
    line->startWidth = 0.1f;
    line->endWidth = 0.1f;
  }
  return line;
}

void DrawCircle::ToDrawCircle(engine::Transform* t, engine::Vector3 center, float radius) {
  engine::LineRenderer* line = GetLineRenderer(t);
  if (!line) return;
  const engine::Vector3 d = t->forward();
  line->setPositionCount(kPointCount);
  for (int i = 0; i < kPointCount; ++i) {
    // Point 100 repeats point 0 exactly.
    float angle = static_cast<float>(i % (kPointCount - 1)) * 3.6f;
    // Point 25 is turned by 25 * 3.6 = 90 degrees, a quarter of the circle.
    line->SetPosition(i, engine::Quaternion::AngleAxis(angle, engine::Vector3::up()) * d * radius + center);
  }
}

void DrawCircle::Start() { ToDrawCircle(transform(), transform()->localPosition(), kDefaultRadius); }

}  // namespace vastmoor
