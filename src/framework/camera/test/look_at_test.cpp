#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/math/Mathf.h"
#include "framework/camera/LookAtSmooth.h"
#include "framework/camera/LookStare.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;
using ::testing::HasSubstr;

// Heading about the vertical axis (0 along +z, 90 along +x) and elevation (up positive).
float Yaw(const engine::Transform* t) {
  Vector3 f = t->forward();
  return std::atan2(f.x, f.z) * engine::Mathf::Rad2Deg;
}
float Pitch(const engine::Transform* t) {
  return std::asin(std::clamp(t->forward().y, -1.f, 1.f)) * engine::Mathf::Rad2Deg;
}

class LookAtTest : public ::testing::Test {
 protected:
  engine::GameObject* Object(const char* name, Vector3 at) {
    engine::GameObject* g = engine::GameObject::Create(name);
    g->transform()->setPosition(at);
    return g;
  }
  void Frames(int n) { engine.run(n); }
  engine::Engine engine;
};

// Guards: lockY turns only the heading, in one frame at the default speed and by speed x
// frame time of the way at a slower one, and ignores a difference below 1 degree.
TEST_F(LookAtTest, LockYTurnsTheHeadingOnly) {
  engine::GameObject* turret = Object("turret", {});
  engine::GameObject* target = Object("target", {10, 5, 10});
  auto* s = turret->AddComponent<LookStare>();
  s->setTarget(target->transform());
  Frames(1);
  EXPECT_NEAR(Yaw(turret->transform()), 45, 1e-3);
  EXPECT_NEAR(Pitch(turret->transform()), 0, 1e-3);
  EXPECT_NEAR(turret->transform()->up().y, 1, 1e-5);
  target->transform()->setPosition({-10, -3, 10});
  s->speed = 15;  // half the way per frame at 30 frames a second
  Frames(1);
  EXPECT_NEAR(Yaw(turret->transform()), 0, 1e-2);
  target->transform()->setPosition({std::tan(0.5f * engine::Mathf::Deg2Rad) * 10, 0, 10});
  s->speed = 360;
  turret->transform()->setRotation(engine::Quaternion::identity());
  Frames(1);
  EXPECT_NEAR(Yaw(turret->transform()), 0, 1e-4);  // half a degree: left alone
}

// Guards: onlyY keeps the heading and follows the target's height only inside the pitch
// window; with minAngle 0 it never looks below the horizontal.
TEST_F(LookAtTest, OnlyYIsClampedToThePitchWindow) {
  struct Case {
    float minAngle, maxAngle, height, pitch;
  };
  // A target 5 up at (10, 10) to the side: its horizontal distance is 10 sqrt 2.
  const float half = std::atan(5 / (10 * std::sqrt(2.f))) * engine::Mathf::Rad2Deg;
  const Case cases[] = {
      {0, 60, -5, 0},       {0, 60, 5, half}, {0, 60, 100, 60},     {-30, 60, -5, -half},
      {-30, 60, -100, -30}, {10, 60, 0, 10},  {-20, -10, 100, -10},
  };
  engine::GameObject* target = Object("target", {});
  for (const auto& c : cases) {
    engine::GameObject* turret = Object("turret", {0, 1, 0});
    auto* s = turret->AddComponent<LookStare>();
    s->lookType = LookStareType::onlyY;
    s->minAngle = c.minAngle;
    s->maxAngle = c.maxAngle;
    s->setTarget(target->transform());
    target->transform()->setPosition({10, 1 + c.height, 10});  // off to the side: the heading stays
    Frames(1);
    EXPECT_NEAR(Pitch(turret->transform()), c.pitch, 1e-2) << c.minAngle << " " << c.maxAngle << " " << c.height;
    EXPECT_NEAR(Yaw(turret->transform()), 0, 1e-3);
    engine::Object::DestroyImmediate(turret);
  }
}

// Guards against a destroyed target crashing LookStare: one line, the rotation holds, the
// Target reads null.
TEST_F(LookAtTest, DestroyedTargetStopsTheTurn) {
  LogCapture log;
  engine::GameObject* turret = Object("turret", {});
  engine::GameObject* target = Object("target", {10, 0, 0});
  auto* s = turret->AddComponent<LookStare>();
  s->setTarget(target->transform());
  Frames(1);
  EXPECT_NEAR(Yaw(turret->transform()), 90, 1e-3);
  engine::Object::Destroy(target);
  Frames(5);
  EXPECT_NEAR(Yaw(turret->transform()), 90, 1e-3);
  EXPECT_EQ(s->Target(), nullptr);
  EXPECT_EQ(log.count("LookStare: the target of \"turret\" is gone"), 1u);
  s->lookType = LookStareType::onlyY;
  Frames(2);
  EXPECT_EQ(log.count("is gone"), 1u);
}

// Guards: Reset in lockY turns back toward the direction over the following frames with
// IsReseting set until within 1 degree; clearing IsReseting from outside ends it; a target
// in lockY stops it in the same frame; onlyY's turn-back does not turn.
TEST_F(LookAtTest, ResetTurnsBack) {
  engine::GameObject* turret = Object("turret", {});
  auto* s = turret->AddComponent<LookStare>();
  s->speed = 15;
  s->Reset({1, 0, 0});
  EXPECT_TRUE(s->IsReseting());
  Frames(1);
  EXPECT_NEAR(Yaw(turret->transform()), 45, 1e-2);
  Frames(10);
  EXPECT_FALSE(s->IsReseting());
  EXPECT_NEAR(Yaw(turret->transform()), 90, 1);
  s->Reset({0, 0, 1});
  Frames(1);
  float at = Yaw(turret->transform());
  s->setIsReseting(false);
  Frames(3);
  EXPECT_FLOAT_EQ(Yaw(turret->transform()), at);
  engine::GameObject* target = Object("target", {-10, 0, 0});
  s->Reset({0, 0, 1});
  s->setTarget(target->transform());
  s->speed = 360;
  Frames(3);
  EXPECT_NEAR(Yaw(turret->transform()), -90, 1e-2);  // the target won
  EXPECT_TRUE(s->IsReseting());                      // stopped, not finished
  s->setTarget(nullptr);
  s->setIsReseting(false);
  s->lookType = LookStareType::onlyY;
  s->Reset({0, 0, 1});
  Frames(3);
  EXPECT_NEAR(Yaw(turret->transform()), -90, 1e-2);
  EXPECT_FALSE(s->IsReseting());
}

// Guards: LookAtSmooth turns at per_second_rotate degrees per second: 90 degrees at 360 take
// 0.25 s (12 degrees per 1/30 s frame), then it is complete; SetRotateSpeed changes the
// speed; bad speeds are refused.
TEST_F(LookAtTest, LookAtSmoothTurnsAtItsSpeed) {
  engine::GameObject* g = Object("head", {});
  auto* l = g->AddComponent<LookAtSmooth>();
  l->LookAt(10, 0, 0);
  EXPECT_FALSE(l->isComplete);
  EXPECT_NEAR(l->lerp_speed, 4, 1e-3);
  std::vector<float> yaws;
  for (int i = 0; i < 8; ++i) {
    Frames(1);
    yaws.push_back(Yaw(g->transform()));
  }
  const std::vector<float> expect = {12, 24, 36, 48, 60, 72, 84, 90};
  for (std::size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(yaws[i], expect[i], 1e-2) << i;
  EXPECT_FALSE(l->isComplete);
  Frames(1);
  EXPECT_TRUE(l->isComplete);
  LogCapture log;
  for (float bad : {0.f, -10.f, NAN}) l->SetRotateSpeed(bad);
  EXPECT_EQ(log.count("is not a speed above 0"), 3u);
  EXPECT_EQ(l->per_second_rotate, 360);
  l->SetRotateSpeed(180);
  l->LookAt(Vector3{0, 0, 10});
  Frames(2);
  EXPECT_NEAR(Yaw(g->transform()), 78, 1e-2);
  l->StopLookAt();
  Frames(3);
  EXPECT_NEAR(Yaw(g->transform()), 78, 1e-2);
}

// Guards: a point straight above, or high up to the side, turns only about the vertical
// axis; a point at the object's own place starts no turn.
TEST_F(LookAtTest, LookAtSmoothKeepsLevel) {
  engine::GameObject* g = Object("head", {1, 2, 3});
  g->transform()->setEulerAngles({0, 30, 0});
  auto* l = g->AddComponent<LookAtSmooth>();
  l->LookAt(Vector3{1, 50, 3});
  Frames(30);
  EXPECT_TRUE(l->isComplete);
  EXPECT_NEAR(Pitch(g->transform()), 0, 1e-3);
  EXPECT_NEAR(g->transform()->up().y, 1, 1e-4);
  l->LookAt(Vector3{11, 40, 3});
  Frames(30);
  EXPECT_NEAR(Yaw(g->transform()), 90, 1e-2);
  EXPECT_NEAR(Pitch(g->transform()), 0, 1e-3);
  l->LookAt(Vector3{1, 2, 3});
  EXPECT_TRUE(l->isComplete);
}

class LookAtLuaTest : public LookAtTest, protected LuaChunks {
 protected:
  LookAtLuaTest() : LuaChunks(lua) {
    OpenEngineLuaApi(lua);
    OpenCameraLuaApi(lua);
  }
  luabind::State lua;
};

// Guards against the scripts being unable to add LookStare and LookAtSmooth by name or class
// table, to set their properties and mode, or to call their operations; bad arguments raise
// errors that name the function.
TEST_F(LookAtLuaTest, FromLua) {
  run(R"(
    turret = Engine.GameObject("turret")
    stare = turret:AddComponent("LookStare")
    target = Engine.GameObject("target")
    target.transform.position = Engine.Vector3(0, 10, 10)
    stare.Target = target.transform
    stare.LookType = LookStareType.onlyY
    stare.MaxAngle = 30
    defaults = stare.MinAngle == 0 and stare.Speed == 360 and stare.lookType == LookStareType.onlyY
    head = Engine.GameObject("head"):AddComponent(LookAtSmooth)
    head:SetRotateSpeed(180)
    head:LookAt(10, 0, 0)
  )");
  Frames(1);
  EXPECT_TRUE(eval<bool>("return defaults and stare.Target == target.transform"));
  EXPECT_NEAR(eval<double>("return turret.transform.forward.y"), 0.5, 1e-4);  // sin 30
  EXPECT_NEAR(eval<double>("return head.transform.forward.x"), std::sin(6 * engine::Mathf::Deg2Rad), 1e-4);
  run(R"(
    stare.lookType = LookStareType.lockY
    stare.Target = nil
    stare.Speed = 15
    stare:Reset(Engine.Vector3(1, 0, 0))
    reseting = stare.IsReseting
    head:LookAt(Engine.Vector3(0, 0, -10))
    head:StopLookAt()
  )");
  Frames(40);
  EXPECT_TRUE(eval<bool>("return reseting and not stare.IsReseting and turret.transform.forward.x > 0.99"));
  EXPECT_THAT(errorOf("stare:Reset('east')"), HasSubstr("Reset"));
  EXPECT_THAT(errorOf("head:LookAt('here')"), HasSubstr("LookAt"));
}

// Guards against scene descriptions being unable to carry the look-at components with their
// fields, or a mode outside the two passing.
TEST_F(LookAtLuaTest, DescriptionsCarryTheFields) {
  auto build = [](const std::string& fields) {
    auto desc = engine::ObjectDescription::parse(
        R"({"format": 1, "objects": [{"id": 1, "name": "target"}, {"name": "turret", "components": [
          {"type": "LookStare", "fields": )" +
            fields + R"(}, {"type": "LookAtSmooth", "fields": {"per_second_rotate": 90}}]}]})",
        "look.scene.json", engine::ObjectDescription::Kind::Scene);
    return engine::DescriptionBuilder::build(desc, nullptr, nullptr, {});
  };
  auto roots = build(R"({"target": {"$ref": 1}, "maxAngle": 45, "minAngle": -10, "lookType": 2, "speed": 30})");
  ASSERT_EQ(roots.size(), 2u);
  auto* s = roots[1]->GetComponent<LookStare>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Target(), roots[0]->transform());
  EXPECT_EQ(std::vector<float>({s->maxAngle, s->minAngle, s->speed}), std::vector<float>({45, -10, 30}));
  EXPECT_EQ(s->lookType, LookStareType::onlyY);
  EXPECT_EQ(roots[1]->GetComponent<LookAtSmooth>()->per_second_rotate, 90);
  EXPECT_THROW(build(R"({"lookType": 3})"), engine::BundleError);
}

}  // namespace
}  // namespace vastmoor::testing
