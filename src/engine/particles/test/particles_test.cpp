// Curves, gradients and the particle system's simulation (no drawing: see render_effects_test).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/particles/AnimationCurve.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/TrailRenderer.h"

namespace {

using engine::AnimationCurve;
using engine::Color;
using engine::Keyframe;
using engine::ParticleSystem;
using engine::Vector3;

// Guards against curves ignoring tangents, extrapolating past their ends or mishandling held (stepped) keys.
TEST(AnimationCurve, EvaluatesHermiteSegmentsAgainstHandValues) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    AnimationCurve curve;
    float t, expected;
  } cases[] = {
      {"no keys", AnimationCurve(), 0.3f, 0.0f},
      {"one key", AnimationCurve({{1, 4, 0, 0}}), -5.0f, 4.0f},
      {"slope tangents make a line", AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}}), 0.5f, 0.5f},
      {"flat tangents at a quarter", AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}), 0.25f, 0.15625f},
      // s = 0.5 over dt = 2: h10 = 0.125, h11 = -0.125 -> 0.125*2*2 + (-0.125)*2*(-2) = 1
      {"a hill from tangents alone", AnimationCurve({{0, 0, 0, 2}, {2, 0, -2, 0}}), 1.0f, 1.0f},
      {"held key", AnimationCurve({{0, 3, 0, inf}, {1, 7, 0, 0}}), 0.9f, 3.0f},
      {"before the first key", AnimationCurve::Linear(1, 2, 3, 6), 0.0f, 2.0f},
      {"after the last key", AnimationCurve::Linear(1, 2, 3, 6), 9.0f, 6.0f},
      {"Linear between", AnimationCurve::Linear(1, 2, 3, 6), 2.5f, 5.0f},
      {"EaseInOut middle", AnimationCurve::EaseInOut(0, 0, 2, 10), 1.0f, 5.0f},
      {"Constant", AnimationCurve::Constant(0, 1, 0.7f), 0.4f, 0.7f},
      {"NaN time gives the first key", AnimationCurve::Linear(0, 1, 1, 2), std::nanf(""), 1.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.what;
}

// Guards against keys going out of time order or twice at one time (the lookup relies on order).
TEST(AnimationCurve, AddKeyKeepsTimeOrder) {
  AnimationCurve c;
  EXPECT_EQ(c.AddKey(1, 10), 0);
  EXPECT_EQ(c.AddKey(0, 0), 0);
  EXPECT_EQ(c.AddKey(0.5f, 5), 1);
  EXPECT_EQ(c.AddKey(0.5f, 9), -1);
  EXPECT_EQ(c.AddKey(Keyframe{std::nanf(""), 1, 0, 0}), -1);
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c.keys()[2].value, 10);
  c.RemoveKey(1);
  c.RemoveKey(7);  // ignored
  EXPECT_EQ(c.length(), 2);
  c.setKeys({{2, 1, 0, 0}, {1, 0, 0, 0}, {2, 5, 0, 0}});
  ASSERT_EQ(c.length(), 2);
  EXPECT_EQ(c.keys()[0].time, 1);
}

// Guards against gradients blending colour and alpha keys wrongly or failing without keys.
TEST(Gradient, BlendsColourAndAlphaKeys) {
  engine::Gradient g;
  EXPECT_EQ(g.Evaluate(0.5f), Color::white());
  g.SetKeys({{Color::red(), 0}, {Color::blue(), 1}}, {{1, 0}, {0, 1}});
  Color mid = g.Evaluate(0.5f);
  EXPECT_NEAR(mid.r, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.b, 0.5f, 1e-5f);
  EXPECT_NEAR(mid.a, 0.5f, 1e-5f);
  EXPECT_EQ(g.Evaluate(-1), Color::red());
  EXPECT_NEAR(g.Evaluate(2).a, 0.0f, 1e-6f);
}

class Particles : public ::testing::Test {
 protected:
  ParticleSystem* make(const char* name = "ps") {
    auto* go = engine::GameObject::Create(name);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->rateOverTime = 0;
    ps->startSpeed = 0;
    ps->shapeEnabled = false;
    return ps;
  }
  void seconds(float s) {
    for (int i = 0; i < static_cast<int>(std::lround(s * 30)); ++i) engine.step();
  }
  engine::Engine engine;
};

// Guards against bursts not firing, firing once only in a loop, or particles outliving their lifetime.
TEST_F(Particles, BurstsPerCycleAndLifetime) {
  auto* ps = make();
  ps->duration = 1;
  ps->startLifetime = 10;
  ps->bursts = {{0, 3}};
  engine.step();
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 3);
  seconds(2.5f);  // bursts at 1 and 2
  EXPECT_EQ(ps->particleCount(), 9);

  auto* once = make("once");
  once->looping = false;
  once->duration = 1;
  once->startLifetime = 0.5f;
  once->bursts = {{0, 4}};
  engine.step();
  EXPECT_EQ(once->particleCount(), 4);
  seconds(0.6f);
  EXPECT_EQ(once->particleCount(), 0);
  EXPECT_TRUE(once->isPlaying());  // its cycle still runs
  seconds(0.5f);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_TRUE(once->isStopped());
}

// Guards against a rate emitting too many or too few, maxParticles not capping, or Stop/Pause/Clear misbehaving.
TEST_F(Particles, RateCapAndControls) {
  auto* ps = make();
  ps->startLifetime = 100;
  ps->rateOverTime = 30;
  seconds(1);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  ps->maxParticles = 40;
  ps->Emit(100);
  EXPECT_EQ(ps->particleCount(), 40);
  ps->maxParticles = 1000;
  ps->Pause();
  EXPECT_TRUE(ps->isPaused());
  float t = ps->time();
  seconds(0.5f);
  EXPECT_EQ(ps->time(), t);
  EXPECT_EQ(ps->particleCount(), 40);
  ps->Play();
  seconds(0.5f);
  EXPECT_NEAR(ps->particleCount(), 55, 1);
  ps->Stop();
  EXPECT_FALSE(ps->isEmitting());
  int n = ps->particleCount();
  seconds(0.5f);
  EXPECT_EQ(ps->particleCount(), n);  // they live on, none are added
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
  ps->Emit(2);
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
}

// Guards against randomness that differs between runs of one seed (tests and replays rely on it).
TEST_F(Particles, SeededShapesRepeat) {
  for (auto shape : {engine::ParticleSystemShapeType::Sphere, engine::ParticleSystemShapeType::Cone,
                     engine::ParticleSystemShapeType::Box}) {
    ParticleSystem* a = make("a");
    ParticleSystem* b = make("b");
    ParticleSystem* c = make("c");
    for (auto* p : {a, b, c}) {
      p->shapeEnabled = true;
      p->shapeType = shape;
      p->radius = 2;
      p->startSpeed = 1;
    }
    c->randomSeed = 99;
    for (auto* p : {a, b, c}) p->Emit(20);
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
      const auto &pa = a->particles()[i], &pb = b->particles()[i], &pc = c->particles()[i];
      EXPECT_EQ(pa.position, pb.position);
      EXPECT_EQ(pa.velocity, pb.velocity);
      differs = differs || !(pa.position == pc.position);
      if (shape == engine::ParticleSystemShapeType::Sphere) {
        EXPECT_LE(pa.position.magnitude(), 2.0001f);
      } else if (shape == engine::ParticleSystemShapeType::Cone) {
        EXPECT_GT(pa.velocity.z, 0.0f);
      } else {
        EXPECT_LE(std::fabs(pa.position.x), 0.5f);
      }
    }
    EXPECT_TRUE(differs);
  }
}

// Guards against particles not moving with their speed and gravity, or local and world space being mixed up.
TEST_F(Particles, MotionAndSimulationSpace) {
  auto* local = make("local");
  auto* world = make("world");
  world->simulationSpace = engine::ParticleSystemSimulationSpace::World;
  for (auto* p : {local, world}) {
    p->startSpeed = 2;
    p->startLifetime = 10;
    p->transform()->setPosition({1, 0, 0});
    p->Emit(1);
  }
  seconds(1);
  for (auto* p : {local, world}) {
    Vector3 w = p->worldPosition(p->particles()[0]);
    EXPECT_NEAR(w.x, 1, 1e-4f);
    EXPECT_NEAR(w.z, 2, 0.01f);
  }
  for (auto* p : {local, world}) p->transform()->setPosition({5, 0, 0});
  EXPECT_NEAR(local->worldPosition(local->particles()[0]).x, 5, 1e-4f);  // follows its object
  EXPECT_NEAR(world->worldPosition(world->particles()[0]).x, 1, 1e-4f);  // stays

  auto* falling = make("falling");
  falling->startLifetime = 10;
  falling->gravityModifier = 1;
  falling->Emit(1);
  seconds(1);
  float y = falling->worldPosition(falling->particles()[0]).y;
  EXPECT_LT(y, -4.4f);  // about g t^2 / 2
  EXPECT_GT(y, -5.3f);
}

// Guards against Simulate not advancing from the start, not pausing, or looping forever on bad input.
TEST_F(Particles, SimulateAdvancesAndPauses) {
  auto* ps = make();
  ps->playOnAwake = false;
  ps->rateOverTime = 10;
  ps->startLifetime = 100;
  ps->Simulate(2);
  EXPECT_NEAR(ps->particleCount(), 20, 1);
  EXPECT_TRUE(ps->isPaused());
  ps->Simulate(1);  // restarts
  EXPECT_NEAR(ps->particleCount(), 10, 1);
  ps->Simulate(1, false);
  EXPECT_NEAR(ps->particleCount(), 20, 1);
  ps->Simulate(std::nanf(""));
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Simulate(1e30f);  // bounded by what can live
  EXPECT_LE(ps->particleCount(), 1000);
}

// Guards against extreme settings hanging the frame: a huge rate, burst or simulation speed, or a duration cut
// below the current time, must finish at once with the cap respected.
TEST_F(Particles, ExtremeSettingsFinishAtOnce) {
  auto* ps = make();
  ps->startLifetime = 1e9f;
  ps->rateOverTime = 1e12f;
  ps->maxParticles = 500;
  ps->bursts = {{0, 2000000000}};
  ps->simulationSpeed = 1e20f;
  ps->duration = 0.001f;
  engine.step();
  engine.step();
  EXPECT_EQ(ps->particleCount(), 500);
  ps->Clear();
  ps->simulationSpeed = 1;
  ps->duration = 5;
  ps->rateOverTime = 0;
  engine.step();
  ps->duration = 0.01f;  // below the cycle's time now
  engine.step();
  EXPECT_LT(ps->time(), 0.01f);
  ps->Emit(2000000000);
  EXPECT_EQ(ps->particleCount(), 500);
}

// Guards against the scaling modes ignoring the hierarchy (effect scaling) or a size curve not applying.
TEST_F(Particles, ScalingModesAndSizeOverLifetime) {
  auto* parent = engine::GameObject::Create("parent");
  parent->transform()->setLocalScale({2, 2, 2});
  struct Case {
    engine::ParticleSystemScalingMode mode;
    float size;
  } cases[] = {{engine::ParticleSystemScalingMode::Hierarchy, 6},
               {engine::ParticleSystemScalingMode::Local, 3},
               {engine::ParticleSystemScalingMode::Shape, 1}};
  for (const auto& c : cases) {
    auto* ps = make();
    ps->transform()->SetParent(parent->transform(), false);
    ps->transform()->setLocalScale({3, 3, 3});
    ps->scalingMode = c.mode;
    ps->Emit(1);
    EXPECT_NEAR(ps->worldSize(ps->particles()[0]), c.size, 1e-4f) << static_cast<int>(c.mode);
  }
  auto* ps = make("shrinking");
  ps->startLifetime = 1;
  ps->sizeOverLifetimeEnabled = true;
  ps->sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0);
  ps->Emit(1);
  seconds(0.5f);
  EXPECT_NEAR(ps->worldSize(ps->particles()[0]), 0.5f, 0.05f);
}

// Guards against scene and template descriptions losing a particle system's modules, or accepting bad values.
TEST_F(Particles, FromDescriptions) {
  engine::RegisterParticleComponentTypes();
  auto build = [](const std::string& fields) {
    auto desc = engine::ObjectDescription::parse(
        R"({"format": 1, "objects": [{"name": "fx", "components": [{"type": "ParticleSystem", "fields": )" + fields +
            "}]}]}",
        "fx.scene.json", engine::ObjectDescription::Kind::Scene);
    return engine::DescriptionBuilder::build(desc, nullptr, nullptr, [](const std::string&) { return nullptr; });
  };
  auto roots = build(R"({"duration": 2, "looping": false, "startLifetime": 0.5, "startSpeed": 3, "startSize": 0.2,
      "startColor": [1, 0, 0], "gravityModifier": 0.5, "simulationSpace": "world", "scalingMode": "local",
      "maxParticles": 50, "playOnAwake": false, "simulationSpeed": 2, "randomSeed": 7, "rateOverTime": 0,
      "bursts": [{"time": 0.5, "count": 12}], "shape": "box", "boxSize": [2, 1, 1],
      "colorOverLifetime": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 1, 1, 0]}],
      "sizeOverLifetime": [[0, 1, -1, -1], [1, 0, -1, -1]]})");
  ASSERT_EQ(roots.size(), 1u);
  auto* ps = roots[0]->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_FALSE(ps->looping);
  EXPECT_EQ(ps->simulationSpace, engine::ParticleSystemSimulationSpace::World);
  EXPECT_EQ(ps->scalingMode, engine::ParticleSystemScalingMode::Local);
  EXPECT_EQ(ps->shapeType, engine::ParticleSystemShapeType::Box);
  EXPECT_EQ(ps->maxParticles, 50);
  EXPECT_EQ(ps->randomSeed, 7u);
  ASSERT_EQ(ps->bursts.size(), 1u);
  EXPECT_EQ(ps->bursts[0].count, 12);
  EXPECT_NEAR(ps->colorOverLifetime.Evaluate(0.5f).a, 0.5f, 1e-5f);
  EXPECT_NEAR(ps->sizeOverLifetime.Evaluate(0.5f), 0.5f, 1e-5f);
  EXPECT_EQ(ps->startColor, Color::red());
  const char* bad[] = {
      R"({"shape": "torus"})",
      R"({"simulationSpace": "galaxy"})",
      R"({"maxParticles": -1})",
      R"({"bursts": [{"time": 0}]})",
      R"({"colorOverLifetime": [{"color": [1, 1, 1, 1]}]})",
      R"({"sizeOverLifetime": [[0]]})",
  };
  for (const char* b : bad) EXPECT_THROW(build(b), engine::BundleError) << b;
}

}  // namespace
