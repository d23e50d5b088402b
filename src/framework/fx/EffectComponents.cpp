/*
 * Holds the run-time logic of five components that share no state with one another. The scaler,
 * the light and the bottle look up what they work on in Awake and keep it in members, so later
 * calls depend on Awake having run and skip whatever was not found. The light-map component and
 * the scaler change the scene only when one of their methods is called. The light and the bottle
 * are worked out again every frame, while the delayed destruction waits on a timer started by each
 * enable.
 */
#include "framework/fx/EffectComponents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"

namespace vastmoor {

// --- TemplateLightmapData ---

void TemplateLightmapData::RefreshSceneObj() {
  for (const RendererInfo& info : m_RendererInfo) {
    engine::Renderer* r = info.renderer.get();
    if (!r) continue;
    r->gameObject()->isStatic = true;
    r->lightmapIndex = info.lightmapIndex;
    r->lightmapScaleOffset = info.lightmapOffsetScale;
  }
}

// Replaces the engine's shared list instead of adding to it. Null textures are pushed too, because
// the position is what lightmapIndex refers to: with maps A and B, index 1 must stay B.
void TemplateLightmapData::SetLightMapSetting() {
  auto& list = LightmapSettings::lightmaps();
  list.clear();
  for (const auto& t : m_Lightmaps) list.push_back({t, nullptr});
}

void TemplateLightmapData::SetSceneStatic(bool isStatic) {
  for (const RendererInfo& info : m_RendererInfo)
    if (engine::Renderer* r = info.renderer.get()) r->gameObject()->isStatic = isStatic;
}

// --- EffectScaler ---

void EffectScaler::Awake() {
  // Only x is kept, so the scale is taken to be uniform.
  _originalScale = transform()->localScale().x;
  _trail = gameObject()->GetComponentInChildren<engine::TrailRenderer>(true);
  // The width is kept as a base, so repeated scaling does not compound: base 3 gives 1.5 at scale
  // 0.5 and 3 again at scale 1.
  if (_trail) _trailWidth = _trail->widthMultiplier;
}

void EffectScaler::SetScale(float scale) {
  _scaleVal = scale;
  UpdateScale();
}

void EffectScaler::IgnoreParent(bool ignore) {
  _ignoreParent = ignore;
  UpdateScale();
}

void EffectScaler::UpdateScale() {
  float s = _scaleVal;
  if (_ignoreParent) {
    engine::Transform* p = transform()->parent();
    // A root object keeps its present scale and trail width.
    if (!p) return;
    float px = 1.0f;
    for (; p; p = p->parent()) px *= p->localScale().x;
    // A parent squashed to nothing leaves the scale as it is.
    if (px == 0.0f) return;
    // With parents scaled 0.5 and 4, px is 2; an original scale of 1 and a wanted scale of 3 give
    // 1.5 locally, which is 3 in the world.
    s = _originalScale / px * _scaleVal;
  }
  transform()->setLocalScale({s, s, s});
  if (_trail) _trail->widthMultiplier = s * _trailWidth;
}

// --- SoldiersShowDarkToLight ---

float SoldiersShowDarkToLight::IntensityAt(float d) const {
  if (d > startDistance) return minLightIntensity;
  if (d < endDistance) return maxLightIntensity;
  // The two returns above leave d between endDistance and startDistance, so span cannot be
  // negative here.
  const float span = startDistance - endDistance;
  // Start and end at one distance: the spot is either reached or not.
  if (span == 0.0f) return maxLightIntensity;
  float a = (startDistance - d) / span;
  // Cubing keeps most of the brightening close to the spot. From 20 to 5 with intensities 0.2 to
  // 2, distance 12.5 gives a = 0.5, cubed 0.125, so 0.425.
  a = a * a * a;
  return minLightIntensity + (maxLightIntensity - minLightIntensity) * engine::Mathf::Clamp01(a);
}

void SoldiersShowDarkToLight::Awake() {
  if (auto* e = engine::Engine::current()) sceneName = e->sceneManager().activeScene().name();
  if (sceneName != kSceneName) return;
  lightPoint = engine::GameObject::Find("LightArea");
  if (auto* go = engine::GameObject::Find("Directional Light")) mainLight = go->GetComponent<engine::Light>();
}

void SoldiersShowDarkToLight::Update() {
  if (sceneName != kSceneName || !lightPoint) return;
  float d = engine::Vector3::Distance(transform()->position(), lightPoint->transform()->position());
  if (mainLight) mainLight->intensity = IntensityAt(d);
}

// --- BottleVolum ---

BottleVolum::BottleVolum(const BottleVolum& other)
    : Cloneable(other), localPos(other.localPos), downSpeed(other.downSpeed), volum(other.volum) {}

// The copy constructor leaves the material and the box empty, so each copy finds its own here.
void BottleVolum::Awake() {
  bottleBox = gameObject()->GetComponent<engine::physics::BoxCollider>();
  if (auto* r = gameObject()->GetComponent<engine::Renderer>()) {
    if (engine::Material* shared = r->sharedMaterial()) {
      // The liquid level is this bottle's own: it draws with a copy of the shared material.
      instance_ = std::make_unique<engine::Material>(*shared);
      instance_->setName(shared->name() + " (Instance)");
      r->setSharedMaterial(instance_.get());
      bottleLiquidMat = instance_.get();
    }
  }
}

// publish() uses the material unchecked, so its callers must pass this test first.
bool BottleVolum::hasVolum() const { return bottleLiquidMat && bottleLiquidMat->HasProperty(kProperty); }

// Takes the world heights from all eight corners, since a rotated box may have any of them on top.
// Without a collider a unit cube around the origin stands in.
void BottleVolum::refill() {
  engine::Vector3 c = bottleBox ? bottleBox->center() : engine::Vector3{};
  engine::Vector3 h = (bottleBox ? bottleBox->size() : engine::Vector3::one()) * 0.5f;
  float top = -std::numeric_limits<float>::infinity(), bottom = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs: i = 5 gives +x, -y, +z.
    engine::Vector3 p{c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
    localPos[i] = {p.x, p.y, p.z, 1.0f};
    float y = transform()->TransformPoint(p).y;
    top = std::max(top, y);
    bottom = std::min(bottom, y);
  }
  volum = {top, bottom, 1.0f};
}

void BottleVolum::publish() { bottleLiquidMat->SetVector(kProperty, {volum.x, volum.y, volum.z, 0.0f}); }

void BottleVolum::OnEnable() {
  if (!hasVolum()) return;
  refill();
  publish();
}

void BottleVolum::OnDisable() { OnEnable(); }

void BottleVolum::Update() {
  if (!hasVolum()) return;
  if (transform()->hasChanged()) {
    refill();
    publish();
    // Without this reset the bottle would be refilled every frame and could not drain.
    transform()->setHasChanged(false);
  }
  if (volum.z > 0.0f) {
    // The loss is per frame, not per second. A frame that refills also drains, so with 0.003 it
    // ends at 0.997.
    volum.z = std::max(volum.z - downSpeed, 0.0f);
    publish();
  }
}

// --- AutoDelayDestroy ---

void AutoDelayDestroy::OnEnable() {
  timers_.push_back(AddTimer(time, [this] {
    if (isDestory)
      engine::Object::Destroy(gameObject());
    else
      gameObject()->SetActive(false);
  }));
}

void AutoDelayDestroy::OnDisable() {
  // Cancelling here makes the next enable wait the full time again.
  for (int id : timers_) CancelTimer(id);
  timers_.clear();
}

}  // namespace vastmoor
