#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/particles/ParticleSystem.h"
#include "framework/fx/EffectComponents.h"
#include "framework/fx/ScreenBlurEffect.h"
#include "framework/fx/test/FxFixture.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;

class EffectComponents : public FxTest {};

// Guards against EffectScaler ignoring (or double-counting) the parents' scale, or leaving its trail's width as it was.
TEST_F(EffectComponents, EffectScalerUnderScaledParents) {
  auto* grand = engine::GameObject::Create("grand");
  auto* parent = engine::GameObject::Create("parent");
  parent->transform()->SetParent(grand->transform(), false);
  grand->transform()->setLocalScale({4, 4, 4});
  parent->transform()->setLocalScale({0.5f, 0.5f, 0.5f});  // overall 2
  auto* fx = engine::GameObject::Create("fx");
  fx->transform()->SetParent(parent->transform(), false);
  auto* trailObj = engine::GameObject::Create("trail");
  trailObj->transform()->SetParent(fx->transform(), false);
  auto* trail = trailObj->AddComponent<engine::TrailRenderer>();
  trail->widthMultiplier = 3;
  auto* s = fx->AddComponent<EffectScaler>();
  EXPECT_EQ(s->_trail.get(), trail);
  EXPECT_FLOAT_EQ(s->_trailWidth, 3);
  struct Case {
    bool ignoreParent;
    float scale, local, world, trailWidth;
  } cases[] = {
      {true, 1, 0.5f, 1, 1.5f},
      {true, 3, 1.5f, 3, 4.5f},
      {false, 1, 1, 2, 3},
      {false, 0.5f, 0.5f, 1, 1.5f},
  };
  for (const auto& c : cases) {
    s->_ignoreParent = c.ignoreParent;
    s->SetScale(c.scale);
    EXPECT_FLOAT_EQ(fx->transform()->localScale().x, c.local) << c.ignoreParent << " " << c.scale;
    EXPECT_FLOAT_EQ(fx->transform()->localScale().z, c.local);
    EXPECT_NEAR(fx->transform()->lossyScale().x, c.world, 1e-5);
    EXPECT_FLOAT_EQ(trail->widthMultiplier, c.trailWidth);
  }
  // Without a parent, ignoring it changes nothing.
  auto* root = engine::GameObject::Create("root");
  root->transform()->setLocalScale({7, 7, 7});
  auto* rs = root->AddComponent<EffectScaler>();
  EXPECT_FLOAT_EQ(rs->_originalScale, 7);
  rs->IgnoreParent(true);
  EXPECT_FLOAT_EQ(root->transform()->localScale().x, 7);
}

// Guards against the dark-to-light curve (cubed, clamped, min beyond start, max inside end) giving other intensities.
TEST_F(EffectComponents, DarkToLightIntensity) {
  engine.sceneManager().registerScene("100004", [](engine::Scene& scene) {
    scene.CreateGameObject("LightArea")->transform()->setPosition({0, 0, 0});
    scene.CreateGameObject("Directional Light")->AddComponent<engine::Light>();
  });
  ASSERT_TRUE(engine.sceneManager().loadScene("100004"));
  auto* unit = engine::GameObject::Create("unit");
  auto* d = unit->AddComponent<SoldiersShowDarkToLight>();
  d->startDistance = 20;
  d->endDistance = 5;
  d->minLightIntensity = 0.2f;
  d->maxLightIntensity = 2;
  EXPECT_EQ(d->sceneName, "100004");
  ASSERT_TRUE(d->lightPoint);
  ASSERT_TRUE(d->mainLight);
  struct Case {
    float distance, intensity;
  } cases[] = {{12.5f, 0.425f}, {30, 0.2f}, {3, 2}, {20, 0.2f}, {5, 2}};
  for (const auto& c : cases) {
    unit->transform()->setPosition({0, 0, c.distance});
    engine.step();
    EXPECT_NEAR(d->mainLight->intensity, c.intensity, 1e-5) << c.distance;
  }
  // Elsewhere it does nothing.
  auto* other = engine::GameObject::Create("other");
  engine.sceneManager().registerScene("2001", [](engine::Scene&) {});
  ASSERT_TRUE(engine.sceneManager().loadScene("2001"));
  auto* elsewhere = engine::GameObject::Create("unit2")->AddComponent<SoldiersShowDarkToLight>();
  EXPECT_EQ(elsewhere->sceneName, "2001");
  EXPECT_FALSE(elsewhere->lightPoint);
  engine.step();
  (void)other;
}

// Guards against the bottle not draining by downSpeed a frame down to 0, not refilling when moved, or sharing its
// level with other bottles through the shared material.
TEST_F(EffectComponents, BottleDrainsAndRefills) {
  engine::Material shared(engine::Shader::Find("Custom/BottleVolum"));
  auto make = [&](Vector3 pos) {
    auto* go = mesh("bottle", "Cube", pos, {1, 2, 1}, &shared);
    auto* box = go->AddComponent<engine::physics::BoxCollider>();
    box->setSize({1, 1, 1});
    return go->AddComponent<BottleVolum>();
  };
  auto* b = make({0, 10, 0});
  ASSERT_TRUE(b->bottleLiquidMat);
  EXPECT_NE(b->bottleLiquidMat.get(), &shared);
  EXPECT_EQ(b->gameObject()->GetComponent<engine::Renderer>()->sharedMaterial(), b->bottleLiquidMat.get());
  EXPECT_FLOAT_EQ(b->volum.x, 11);
  EXPECT_FLOAT_EQ(b->volum.y, 9);
  EXPECT_FLOAT_EQ(b->volum.z, 1);
  EXPECT_EQ(b->localPos[7], (engine::Vector4{0.5f, 0.5f, 0.5f, 1}));
  engine.step();  // the first frame takes the placement as a change: full
  for (int i = 0; i < 100; ++i) engine.step();
  EXPECT_NEAR(b->volum.z, 0.697f, 1e-4);
  EXPECT_NEAR(b->bottleLiquidMat->GetVector("_Volum").z, 0.697f, 1e-4);
  b->downSpeed = 0.5f;
  for (int i = 0; i < 2; ++i) engine.step();
  EXPECT_EQ(b->volum.z, 0.0f) << "never below empty";
  b->downSpeed = 0.003f;
  b->transform()->setPosition({0, 20, 0});
  engine.step();
  EXPECT_FLOAT_EQ(b->volum.x, 21);
  EXPECT_NEAR(b->volum.z, 1 - 0.003f, 1e-5);
  // A material without "_Volum" is left alone.
  engine::Material plain(engine::Shader::Find("Unlit/Color"));
  auto* go = mesh("plain", "Cube", {}, {1, 1, 1}, &plain);
  auto* p = go->AddComponent<BottleVolum>();
  engine.step();
  EXPECT_EQ(p->volum.z, 0.0f);
}

// Guards against the bottle shader drawing liquid above the fill level "_Volum" gives.
TEST_F(EffectComponents, BottleShaderCutsAtTheLevel) {
  engine::Material shared(engine::Shader::Find("Custom/BottleVolum"));
  auto* go = mesh("bottle", "Cube", {0, 0, 0}, {2, 2, 2}, &shared);
  go->AddComponent<engine::physics::BoxCollider>();
  auto* b = go->AddComponent<BottleVolum>();
  b->downSpeed = 0.5f;
  auto* rt = target(16, 16);
  auto* cam = camera("cam", {0, 0, -10}, rt, engine::Color::black());
  cam->orthographic = true;
  cam->orthographicSize = 1.5f;
  engine.step();  // full, then half drained
  EXPECT_FLOAT_EQ(b->volum.z, 0.5f);
  auto px = rendertest::readBack(rt);
  EXPECT_TRUE(rendertest::near(rendertest::at(px, 8, 4), {51, 128, 255, 255}))
      << rendertest::str(rendertest::at(px, 8, 4));
  EXPECT_TRUE(rendertest::near(rendertest::at(px, 8, 12), {0, 0, 0, 255}))
      << rendertest::str(rendertest::at(px, 8, 12));
}

// Guards against AutoDelayDestroy not firing time seconds after each enable, firing after a disable, or destroying
// when it should only deactivate.
TEST_F(EffectComponents, AutoDelayDestroy) {
  auto* a = engine::GameObject::Create("a");
  auto* d = a->AddComponent<AutoDelayDestroy>();
  d->time = 0.2f;  // added enabled: the countdown started with 0 s; restart it
  d->setEnabled(false);
  d->setEnabled(true);
  engine::Ref<engine::GameObject> ref = a;
  auto* b = engine::GameObject::Create("b");
  auto* k = b->AddComponent<AutoDelayDestroy>();
  k->isDestory = false;
  k->time = 0.2f;
  k->setEnabled(false);
  k->setEnabled(true);
  for (int i = 0; i < 3; ++i) engine.step();  // 0.1 s at 30 frames a second
  EXPECT_TRUE(ref);
  EXPECT_TRUE(b->activeSelf());
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(b->activeSelf());
  // Re-enabled (a pooled object): the countdown starts again; switched off early, nothing fires.
  b->SetActive(true);
  for (int i = 0; i < 3; ++i) engine.step();
  b->SetActive(false);
  b->SetActive(true);
  for (int i = 0; i < 4; ++i) engine.step();
  EXPECT_TRUE(b->activeSelf());
  for (int i = 0; i < 4; ++i) engine.step();
  EXPECT_FALSE(b->activeSelf());
}

// Guards against the light-map restore missing a renderer's index, scale-offset or static mark, or the scene's list
// not becoming the template's textures in order.
TEST_F(EffectComponents, TemplateLightmaps) {
  auto* a = mesh("a", "Cube", {}, {1, 1, 1}, nullptr);
  auto* b = mesh("b", "Cube", {}, {1, 1, 1}, nullptr);
  auto* t = engine::GameObject::Create("template")->AddComponent<TemplateLightmapData>();
  t->m_RendererInfo.push_back({a->GetComponent<engine::Renderer>(), 1, {0.5f, 0.5f, 0, 0.5f}, "Unlit/Color", true});
  t->m_RendererInfo.push_back({b->GetComponent<engine::Renderer>(), 0, {0.25f, 0.25f, 0.75f, 0}, "", false});
  t->m_RendererInfo.push_back({});
  engine::Texture2D l0(2, 2), l1(2, 2);
  t->m_Lightmaps = {&l0, &l1};
  t->RefreshSceneObj();
  EXPECT_EQ(a->GetComponent<engine::Renderer>()->lightmapIndex, 1);
  EXPECT_EQ(b->GetComponent<engine::Renderer>()->lightmapScaleOffset, (engine::Vector4{0.25f, 0.25f, 0.75f, 0}));
  EXPECT_TRUE(a->isStatic && b->isStatic);
  t->SetSceneStatic(false);
  EXPECT_FALSE(a->isStatic || b->isStatic);
  t->SetLightMapSetting();
  ASSERT_EQ(LightmapSettings::lightmaps().size(), 2u);
  EXPECT_EQ(LightmapSettings::lightmaps()[1].lightmapColor.get(), &l1);
  LightmapSettings::lightmaps().clear();
}

// Guards against restored light maps not changing the picture: a lit quad the template gives a dark light map
// must draw darker than before, and as the map's texel says.
TEST_F(EffectComponents, TemplateLightmapsDarkenTheLitQuad) {
  auto* rt = target(32, 32);
  auto* quad = mesh("quad", "Quad", {}, {4, 4, 1}, material("Simple/Lit"));
  camera("cam", {0, 0, -10}, rt);
  engine::Texture2D dark(1, 1, engine::render::TextureFormat::RGBA8, false);
  dark.SetPixel(0, 0, engine::Color{0.1f, 0.1f, 0.1f, 1});
  dark.Apply();
  auto* t = engine::GameObject::Create("template")->AddComponent<TemplateLightmapData>();
  t->m_RendererInfo.push_back({quad->GetComponent<engine::Renderer>(), 0, {1, 1, 0, 0}, "Simple/Lit", true});
  t->m_Lightmaps = {&dark};
  engine.step();
  rendertest::Rgba before = rendertest::at(rendertest::readBack(rt), 16, 16);
  t->RefreshSceneObj();
  t->SetLightMapSetting();
  engine.step();
  rendertest::Rgba after = rendertest::at(rendertest::readBack(rt), 16, 16);
  EXPECT_LT(after.r, before.r - 30) << rendertest::str(before) << rendertest::str(after);
  EXPECT_TRUE(rendertest::near(after, {26, 26, 26, 255})) << rendertest::str(after);
  LightmapSettings::lightmaps().clear();
}

// Guards against effect scaling not reaching a particle system: under a parent of scale 2 with the parent ignored,
// particles keep their own size and spread, as without any parent.
TEST_F(EffectComponents, EffectScalerScalesParticleSystems) {
  auto* parent = engine::GameObject::Create("parent");
  parent->transform()->setLocalScale({2, 2, 2});
  auto* fx = engine::GameObject::Create("sparks");
  fx->transform()->SetParent(parent->transform(), false);
  auto* ps = fx->AddComponent<engine::ParticleSystem>();
  ps->shapeEnabled = false;
  ps->startSpeed = 1;
  ps->startSize = 1;
  ps->rateOverTime = 0;
  auto* s = fx->AddComponent<EffectScaler>();
  ps->Emit(1);
  EXPECT_NEAR(ps->worldSize(ps->particles()[0]), 2.0f, 1e-4f);  // the parent's scale
  s->_ignoreParent = true;
  s->SetScale(1);
  EXPECT_NEAR(ps->worldSize(ps->particles()[0]), 1.0f, 1e-4f);
  for (int i = 0; i < 30; ++i) engine.step();
  EXPECT_NEAR(ps->worldPosition(ps->particles()[0]).z, 1.0f, 0.01f);  // one unit a second, unscaled
  s->SetScale(3);
  EXPECT_NEAR(ps->worldSize(ps->particles()[0]), 3.0f, 1e-4f);
}

// Guards against a trail not following its object or keeping points longer than its time.
TEST_F(EffectComponents, TrailFollowsAndFades) {
  auto* go = engine::GameObject::Create("trail");
  auto* t = go->AddComponent<engine::TrailRenderer>();
  t->time = 0.1f;
  for (int i = 0; i < 3; ++i) {
    go->transform()->setPosition({static_cast<float>(i), 0, 0});
    engine.step();
  }
  ASSERT_EQ(t->positionCount(), 3);
  EXPECT_EQ(t->GetPosition(0), (Vector3{2, 0, 0}));
  for (int i = 0; i < 6; ++i) engine.step();
  EXPECT_EQ(t->positionCount(), 1) << "only the newest point, where the object stands";
}

// Guards against the fields content sets on effect objects (distances, speeds, times, blur settings, materials) being
// dropped when a scene description builds them.
TEST_F(EffectComponents, FieldsFromDescriptions) {
  engine::Material blurMat(engine::Shader::Find("Hidden/Blur"));
  const char* text = R"({"format": 1, "objects": [{"name": "fx", "components": [
    {"type": "SoldiersShowDarkToLight", "fields": {"startDistance": 20, "endDistance": 5, "minLightIntensity": 0.2}},
    {"type": "BottleVolum", "fields": {"downSpeed": 0.01}},
    {"type": "AutoDelayDestroy", "fields": {"time": 3, "isDestory": false}},
    {"type": "EffectScaler", "fields": {"_scaleVal": 2, "_ignoreParent": true}},
    {"type": "ScreenBlurEffect", "fields": {"blur_mat": {"$asset": "Assets/blur.mat"}, "blur_iteration": 2,
                                            "blur_down_sample": 2}}]}]})";
  auto desc = engine::ObjectDescription::parse(text, "fx.scene.json", engine::ObjectDescription::Kind::Scene);
  auto roots = engine::DescriptionBuilder::build(
      desc, nullptr, nullptr, [&](const std::string& path) { return path == "Assets/blur.mat" ? &blurMat : nullptr; });
  ASSERT_EQ(roots.size(), 1u);
  auto* go = roots[0];
  auto* dark = go->GetComponent<SoldiersShowDarkToLight>();
  ASSERT_NE(dark, nullptr);
  EXPECT_FLOAT_EQ(dark->startDistance, 20);
  EXPECT_FLOAT_EQ(dark->maxLightIntensity, 2);
  EXPECT_FLOAT_EQ(go->GetComponent<BottleVolum>()->downSpeed, 0.01f);
  EXPECT_FLOAT_EQ(go->GetComponent<AutoDelayDestroy>()->time, 3);
  EXPECT_FALSE(go->GetComponent<AutoDelayDestroy>()->isDestory);
  EXPECT_TRUE(go->GetComponent<EffectScaler>()->_ignoreParent);
  auto* blur = go->GetComponent<ScreenBlurEffect>();
  EXPECT_EQ(blur->blur_mat.get(), &blurMat);
  EXPECT_EQ(blur->blur_iteration, 2);
  EXPECT_EQ(blur->blur_down_sample, 2);
}

}  // namespace
}  // namespace vastmoor::testing
