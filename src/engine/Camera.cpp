#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// Enabled cameras, kept on enable and disable so that the frame does not walk every object
// to find the few cameras.
std::vector<Ref<Camera>>& enabledCameras() {
  static std::vector<Ref<Camera>> list;
  return list;
}

// Where a camera stands in the walk over the loaded scenes (scene, then sibling indices from
// the root down, then component order): the order of equal depths.
std::vector<int> sceneOrder(Camera* c, const std::vector<Scene*>& scenes) {
  std::vector<int> key;
  GameObject* g = c->gameObject();
  const auto own = g->GetComponents<Camera>();
  key.push_back(static_cast<int>(std::find(own.begin(), own.end(), c) - own.begin()));
  for (Transform* t = g->transform(); t; t = t->parent()) key.push_back(t->GetSiblingIndex());
  key.push_back(static_cast<int>(std::find(scenes.begin(), scenes.end(), g->scene()) - scenes.begin()));
  std::reverse(key.begin(), key.end());
  return key;
}

}  // namespace

void Camera::OnEnable() {
  auto& list = enabledCameras();
  std::erase_if(list, [this](const Ref<Camera>& r) { return !r || r.get() == this; });
  list.emplace_back(this);
}

void Camera::OnDisable() {
  std::erase_if(enabledCameras(), [this](const Ref<Camera>& r) { return !r || r.get() == this; });
}

void Camera::OnDestroy() { OnDisable(); }

Camera* Camera::main() {
  for (Camera* c : allCameras())
    if (c->gameObject()->CompareTag(kMainCameraTag)) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  Engine* e = Engine::current();
  if (!e) return out;
  const std::vector<Scene*> scenes = e->sceneManager().loadedScenes();
  for (const auto& r : enabledCameras()) {
    Camera* c = r.get();
    if (!c || !c->isActiveAndEnabled() || !c->gameObject()) continue;
    if (std::find(scenes.begin(), scenes.end(), c->gameObject()->scene()) == scenes.end()) continue;
    out.push_back(c);
  }
  if (out.size() < 2) return out;
  std::vector<std::pair<Camera*, std::vector<int>>> keyed;
  keyed.reserve(out.size());
  for (Camera* c : out) keyed.emplace_back(c, sceneOrder(c, scenes));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first->depth != b.first->depth) return a.first->depth < b.first->depth;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].first;
  return out;
}

Rect Camera::pixelRect() const {
  const auto& app = Application::instance();
  float w = static_cast<float>(app.screenWidth()), h = static_cast<float>(app.screenHeight());
  if (auto* target = dynamic_cast<const Texture*>(targetTexture_.get())) {
    w = static_cast<float>(target->width());
    h = static_cast<float>(target->height());
  }
  float x0 = Mathf::Clamp01(rect.xMin()), x1 = Mathf::Clamp01(rect.xMax());
  float y0 = Mathf::Clamp01(rect.yMin()), y1 = Mathf::Clamp01(rect.yMax());
  return {x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
}

float Camera::aspect() const {
  if (aspect_ > 0.0f) return aspect_;
  Rect r = pixelRect();
  return r.height > 0.0f ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
  const Transform* t = transform();
  if (!t) return Matrix4x4::identity();
  return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }

Matrix4x4 Camera::projectionMatrix() const {
  if (!orthographic) return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
  float hh = orthographicSize, hw = orthographicSize * aspect();
  return Matrix4x4::Ortho(-hw, hw, -hh, hh, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = projectionMatrix() * Vector4{v.x, v.y, v.z, 1.0f};
  float w = clip.w == 0.0f ? 1.0f : clip.w;
  return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, v.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  Rect r = pixelRect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  Rect r = pixelRect();
  float w = r.width == 0.0f ? 1.0f : r.width, h = r.height == 0.0f ? 1.0f : r.height;
  return {(screen.x - r.x) / w, (screen.y - r.y) / h, screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::viewportToCamera(Vector3 viewport) const {
  float nx = viewport.x * 2.0f - 1.0f, ny = viewport.y * 2.0f - 1.0f;
  if (orthographic) return {nx * orthographicSize * aspect(), ny * orthographicSize, viewport.z};
  float t = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
  return {nx * t * aspect() * viewport.z, ny * t * viewport.z, viewport.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  return cameraToWorldMatrix().MultiplyPoint3x4(viewportToCamera(viewport));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  Matrix4x4 toWorld = cameraToWorldMatrix();
  Vector3 onNear = viewportToCamera({viewport.x, viewport.y, nearClipPlane});
  Vector3 origin = toWorld.MultiplyPoint3x4(onNear);
  Vector3 dir = orthographic ? Vector3::forward() : viewportToCamera({viewport.x, viewport.y, 1.0f});
  return Ray(origin, toWorld.MultiplyVector(dir));
}

void Camera::Render() {
  render::RenderSystem::instance().renderCamera(*this, dynamic_cast<Shader*>(replacement_.get()), replacementTag_);
}

void Camera::RenderWithShader(Shader* shader, const std::string& tag) {
  render::RenderSystem::instance().renderCamera(*this, shader, tag);
}

void Camera::SetReplacementShader(Shader* shader, const std::string& tag) {
  replacement_ = shader;
  replacementTag_ = tag;
}

void Camera::ResetReplacementShader() {
  replacement_ = nullptr;
  replacementTag_.clear();
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

}  // namespace engine
