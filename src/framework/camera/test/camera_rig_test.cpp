#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/camera/test/RigScene.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class CameraRig : public RigScene {
 protected:
  // The scene built and its first frame run: the rig is on the main camera.
  CameraController& Started() {
    Build();
    Frames("", 1);
    EXPECT_NE(rig(), nullptr);
    return *rig();
  }
  // How far the camera stands behind its start along its view.
  float DollyBack(engine::Vector3 start) {
    return -engine::Vector3::Dot(cameraTransform()->position() - start, cameraTransform()->forward());
  }
};

// Guards: the first frame puts the rig on the main camera, placed from the settings: 45
// degrees down, 30 units from the look position, ranges from the limits.
TEST_F(CameraRig, StartsFromTheSettings) {
  CameraController& c = Started();
  EXPECT_EQ(c.gameObject()->name(), "Main Camera");
  EXPECT_EQ(c.manager.get(), ProjManager::inst.get());
  EXPECT_EQ(c.plane.get(), engine::GameObject::Find("Ground")->transform());
  engine::Vector3 p = cameraTransform()->position();
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.y, 30 * std::sqrt(0.5f), 1e-3);
  EXPECT_NEAR(p.z, -30 * std::sqrt(0.5f), 1e-3);
  EXPECT_NEAR((c.nowOff + p * -1).magnitude(), 0, 1e-4);
  EXPECT_EQ(std::vector<float>({c.leftRange, c.rightRange, c.forwardRange, c.backRange, c.farRange, c.nearRange}),
            std::vector<float>({-30, 30, -30, 30, 5, -5}));
  EXPECT_EQ(c.originSize, 5);
  EXPECT_TRUE(c.checkCanMove());
  EXPECT_NE(Util::pos, nullptr);
  EXPECT_EQ(Util::pos->eventSystem, &engine::EventSystem::current());
}

// Guards: a pan request moves the camera against the finger by 0.1 of what is left per frame
// until less than 0.1 unit is left; the look position and the drag plane move along.
TEST_F(CameraRig, PanEasesByWeightPerFrame) {
  CameraController& c = Started();
  engine::Vector3 start = cameraTransform()->position();
  c.dragMove({1, 0}, 0.1f);
  EXPECT_FLOAT_EQ(c.dragOff.x, -1);
  Frames("", 1);
  EXPECT_NEAR(cameraTransform()->position().x - start.x, -0.1f, 1e-5);
  EXPECT_NEAR(c.dragOff.x, -0.9f, 1e-5);
  Frames("", 21);  // 0.9^22 < 0.1: the 22nd step is the last
  float left = std::pow(0.9f, 22);
  EXPECT_NEAR(c.dragOff.x, -left, 1e-4);
  Frames("", 3);
  EXPECT_NEAR(c.dragOff.x, -left, 1e-4);
  EXPECT_NEAR(cameraTransform()->position().x - start.x, -(1 - left), 1e-4);
  EXPECT_NEAR(c.originLookPos.x, -(1 - left), 1e-4);
  EXPECT_NEAR(c.plane->position().x, -(1 - left), 1e-4);
  EXPECT_FLOAT_EQ(c.leftrightRange, 1);
}

// Guards: each axis of a pan request past its limit widened by the 0.5 pad margin is dropped
// on its own; a dolly request past the far or near limit plus the margin is dropped; nothing
// pans while the state is not none.
TEST_F(CameraRig, LimitClamps) {
  CameraController& c = Started();
  struct Case {
    const char* what;
    std::vector<engine::Vector2> pans;
    float x, z;  // accepted ranges afterwards
  };
  const std::vector<Case> cases = {
      {"inside", {{10, -10}}, 10, -10},
      {"to the right limit plus pad", {{30.5f, 0}}, 30.5f, 0},
      {"past the right limit keeps forward", {{30, 0}, {0.6f, 2}}, 30, 2},
      {"past the left limit keeps forward", {{-30.4f, 0}, {-0.2f, 5}}, -30.4f, 5},
      {"past back and left", {{-31, 31}}, 0, 0},
      {"back inside after a drop", {{-31, 0}, {-30, 0}}, -30, 0},
  };
  for (const auto& k : cases) {
    c.leftrightRange = c.forwardbackRange = 0;
    c.dragOff = {};
    for (auto p : k.pans) c.dragMove(p, 0.1f);
    EXPECT_FLOAT_EQ(c.leftrightRange, k.x) << k.what;
    EXPECT_FLOAT_EQ(c.forwardbackRange, k.z) << k.what;
    EXPECT_FLOAT_EQ(c.dragOff.x, -k.x) << k.what;
    EXPECT_FLOAT_EQ(c.dragOff.z, -k.z) << k.what;
  }
  struct Dolly {
    std::vector<float> requests;
    float range, off;
  };
  const std::vector<Dolly> dollies = {
      {{5.3f, 0.3f}, 5.3f, 5.3f},  // 5.6 > 5.5: dropped
      {{5.5f}, 5.5f, 5.5f},        // the margin itself is inside
      {{-3, -2.6f}, -3, -3},       // -5.6 < -5.5
      {{-5.5f, 1}, -4.5f, -4.5f},
  };
  for (const auto& d : dollies) {
    c.farnearRange = c.pinchOff = 0;
    for (float x : d.requests) c.pinchMove(x);
    EXPECT_FLOAT_EQ(c.farnearRange, d.range);
    EXPECT_FLOAT_EQ(c.pinchOff, d.off);
  }
  c.pinchOff = c.farnearRange = 0;
  c.dragOff = {};
  c.leftrightRange = c.forwardbackRange = 0;
  c.setState(static_cast<CameraState>(3));
  EXPECT_FALSE(c.checkCanMove());
  c.dragMove({1, 1}, 0.5f);
  EXPECT_EQ(c.dragOff, engine::Vector3::zero());
  EXPECT_FLOAT_EQ(c.weight, 0.1f);
  c.cancelState(nullptr);
  EXPECT_TRUE(c.checkCanMove());
}

// Guards: with the fingers lifted a dolly of 5.3 past the far limit 5 springs back to 5 and
// the camera comes 0.3 units forward over the following frames; while a finger is down on
// the panel it stays.
TEST_F(CameraRig, DollySpringsBackAfterTheFingersLift) {
  CameraController& c = Started();
  engine::Vector3 start = cameraTransform()->position();
  controller()->fingerPool[0] = FingerData{true, nullptr, {}, 0};
  c.pinchMove(5.3f);
  Frames("", 150);
  EXPECT_FLOAT_EQ(c.farnearRange, 5.3f);
  EXPECT_NEAR(DollyBack(start), 5.3f, 1e-3);
  controller()->fingerPool.clear();
  Frames("", 1);
  EXPECT_FLOAT_EQ(c.farnearRange, 5);
  Frames("", 150);
  EXPECT_NEAR(DollyBack(start), 5.0f, 1e-3);
}

// Guards: setLookPos moves the look position's x and z and the drag plane, drops the pan
// still owed and leaves the camera where it is; addLookPos adds to the look position.
TEST_F(CameraRig, SetLookPosDoesNotMoveTheCamera) {
  CameraController& c = Started();
  c.dragMove({2, 2}, 0.1f);
  engine::Vector3 before = cameraTransform()->position();
  c.setLookPos({7, 9, -3});
  EXPECT_EQ(c.dragOff, engine::Vector3::zero());
  EXPECT_EQ(c.originLookPos, (engine::Vector3{7, 0, -3}));
  EXPECT_EQ(c.plane->position(), (engine::Vector3{7, 0, -3}));
  Frames("", 5);
  EXPECT_EQ(cameraTransform()->position(), before);
  c.addLookPos({1, 1, 1});
  EXPECT_EQ(c.originLookPos, (engine::Vector3{8, 1, -2}));
}

// Guards against a scene without a drag plane, without "UICanvas" or without "EventSystem"
// crashing the rig: one clear line each and the Part's outcome.
TEST_F(CameraRig, MissingSceneParts) {
  {
    LogCapture log;
    std::string manager = kManager;
    manager.replace(manager.find(R"("dragPlane": {"$ref": 2},)"), std::string(R"("dragPlane": {"$ref": 2},)").size(),
                    "");
    Build(Ground(15), kCanvas, manager);
    Frames("", 2);
    ASSERT_NE(rig(), nullptr);
    EXPECT_EQ(log.count("has no dragPlane"), 1u);
    rig()->dragMove({1, 0}, 0.1f);
    Frames("", 1);
    EXPECT_NEAR(rig()->originLookPos.x, -0.1f, 1e-5);
  }
  for (auto* g : {"Main Camera", "Ground", "Manager", "EventSystem", "UICanvas"})
    engine::Object::DestroyImmediate(engine::GameObject::Find(g));
  {
    LogCapture log;
    std::string canvas = kCanvas;
    canvas.replace(canvas.find("UICanvas"), 8, "OtherCanvas");
    Build(Ground(15), canvas);
    Frames("", 2);
    EXPECT_FALSE(ProjManager::inst->NeedCameraControl);
    EXPECT_EQ(rig(), nullptr);
    EXPECT_NE(Util::pos, nullptr);
  }
  for (auto* g : {"Main Camera", "Ground", "Manager", "EventSystem", "OtherCanvas"})
    engine::Object::DestroyImmediate(engine::GameObject::Find(g));
  {
    LogCapture log;
    std::string json =
        R"({"format": 1, "objects": [)" + Ground(15) + ", " + std::string(kManager) + ", " + kCanvas + "]}";
    engine::DescriptionBuilder::build(
        engine::ObjectDescription::parse(json, "bare.scene.json", engine::ObjectDescription::Kind::Scene), nullptr,
        nullptr, {});
    Frames("", 2);
    EXPECT_EQ(log.count("no \"EventSystem\" object"), 1u);
    EXPECT_EQ(log.count("no main camera"), 1u);
    EXPECT_EQ(rig(), nullptr);
  }
  for (auto* g : {"Ground", "UICanvas"}) engine::Object::DestroyImmediate(engine::GameObject::Find(g));
  EXPECT_EQ(UIEventController::inst.get(), nullptr);
  engine::Object::DestroyImmediate(engine::GameObject::Find("Manager"));
  EXPECT_EQ(ProjManager::inst.get(), nullptr);
}

}  // namespace
}  // namespace vastmoor::testing
