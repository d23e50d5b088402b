#pragma once
// Effect components placed on content: light maps restored on objects made from templates,
// effect scaling, a light brightening near a spot, a draining bottle, delayed self-destruction.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/assets/Material.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/particles/TrailRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/render/Components.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/Texture.h"

namespace vastmoor {

// The scene's light maps are the engine's: the colour texture of each index a renderer's
// lightmapIndex names.
using engine::LightmapSettings;

struct RendererInfo {
  engine::Ref<engine::Renderer> renderer;
  int lightmapIndex = -1;
  engine::Vector4 lightmapOffsetScale{1, 1, 0, 0};  // scale x, scale y, offset x, offset y
  std::string shaderName;
  bool isStatic = false;
};

class TemplateLightmapData : public engine::Cloneable<TemplateLightmapData> {
 public:
  std::vector<RendererInfo> m_RendererInfo;
  std::vector<engine::Ref<engine::Texture>> m_Lightmaps;

  // Marks each recorded renderer's object static and gives the renderer its light-map index
  // and scale-offset.
  void RefreshSceneObj();
  // The scene's light maps become m_Lightmaps, in order.
  void SetLightMapSetting();
  void SetSceneStatic(bool isStatic);
};

class EffectScaler : public engine::Cloneable<EffectScaler> {
 public:
  float _scaleVal = 1.0f;
  float _originalScale = 1.0f;
  engine::Ref<engine::TrailRenderer> _trail;
  float _trailWidth = 1.0f;
  bool _ignoreParent = false;

  void Awake() override;
  void SetScale(float scale);
  void IgnoreParent(bool ignore);
  void UpdateScale();
};

class SoldiersShowDarkToLight : public engine::Cloneable<SoldiersShowDarkToLight> {
 public:
  static constexpr const char* kSceneName = "100004";

  engine::Ref<engine::GameObject> lightPoint;
  engine::Ref<engine::Light> mainLight;
  float startDistance = 0.0f;
  float endDistance = 0.0f;
  float minLightIntensity = 0.0f;
  float maxLightIntensity = 2.0f;
  std::string sceneName;

  // The light's intensity at distance d from the spot.
  float IntensityAt(float d) const;

  void Awake() override;
  void Update() override;
};

class BottleVolum : public engine::Cloneable<BottleVolum> {
 public:
  static constexpr const char* kProperty = "_Volum";

  engine::Ref<engine::Material> bottleLiquidMat;
  engine::Ref<engine::physics::BoxCollider> bottleBox;
  std::array<engine::Vector4, 8> localPos{};
  float downSpeed = 0.003f;
  engine::Vector3 volum;  // top world height, bottom world height, fill level

  BottleVolum() = default;
  BottleVolum(const BottleVolum& other);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool hasVolum() const;
  void refill();
  void publish();
  std::unique_ptr<engine::Material> instance_;  // the renderer's own copy of its material
};

class AutoDelayDestroy : public engine::Cloneable<AutoDelayDestroy> {
 public:
  float time = 0.0f;
  bool isDestory = true;  // false: deactivate only

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<int> timers_;
};

}  // namespace vastmoor
