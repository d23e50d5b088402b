#include <gtest/gtest.h>

#include <vector>

#include "core_test_support.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {

using coretest::expectNear;
using engine::Camera;
using engine::Vector3;

class SvcCamera : public ::testing::Test {
 protected:
  SvcCamera() { engine::Application::reset(); }
  ~SvcCamera() override { engine::Application::reset(); }

  Camera* make(const char* name, Vector3 pos = {}, Vector3 euler = {}) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->setPosition(pos);
    go->transform()->setEulerAngles(euler);
    return go->AddComponent<Camera>();
  }

  engine::Engine engine;
};

constexpr float kAspect = 1920.0f / 1080.0f;

// Guards against perspective conversions off the engine's conventions (+Z forward, bottom-left origin, z = depth).
TEST_F(SvcCamera, PerspectivePointsAgainstHandValues) {
  Camera* cam = make("cam");
  cam->fieldOfView = 90.0f;  // tan(45) = 1: the view at depth d is d high either side
  struct Case {
    Vector3 world, viewport, screen;
  } cases[] = {
      {{0, 0, 10}, {0.5f, 0.5f, 10}, {960, 540, 10}},
      {{10 * kAspect, 10, 10}, {1, 1, 10}, {1920, 1080, 10}},
      {{-5 * kAspect, -5, 5}, {0, 0, 5}, {0, 0, 5}},
      {{0, 2.5f, 5}, {0.5f, 0.75f, 5}, {960, 810, 5}},
  };
  for (const auto& c : cases) {
    expectNear(cam->WorldToViewportPoint(c.world), c.viewport);
    expectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-2f);
    expectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f);
    expectNear(cam->ViewportToWorldPoint(c.viewport), c.world, 1e-3f);
  }
  EXPECT_FLOAT_EQ(cam->aspect(), kAspect);
  engine::Matrix4x4 p = cam->projectionMatrix();
  EXPECT_NEAR(p(0, 0), 1.0f / kAspect, 1e-6f);
  EXPECT_NEAR(p(1, 1), 1.0f, 1e-6f);
  EXPECT_NEAR(p(2, 2), 1000.3f / 999.7f, 1e-5f);
  EXPECT_NEAR(p(2, 3), -600.0f / 999.7f, 1e-5f);
  EXPECT_EQ(p(3, 2), 1.0f);
  EXPECT_EQ(p(3, 3), 0.0f);

  // Rays start on the near plane; the point's z plays no part.
  engine::Ray centre = cam->ScreenPointToRay({960, 540, 123});
  expectNear(centre.origin, {0, 0, 0.3f});
  expectNear(centre.direction, {0, 0, 1});
  engine::Ray corner = cam->ScreenPointToRay({1920, 1080, 0});
  expectNear(corner.origin, Vector3{kAspect, 1, 1} * 0.3f);
  expectNear(corner.direction, Vector3{kAspect, 1, 1}.normalized());
}

// Guards against the view matrix ignoring the camera's placement or flipping its depth axis.
TEST_F(SvcCamera, PlacedCameraLooksAlongItsForward) {
  Camera* cam = make("down", {0, 10, 0}, {90, 0, 0});  // looks straight down, its up is world +Z
  cam->fieldOfView = 90.0f;
  expectNear(cam->worldToCameraMatrix().MultiplyPoint3x4({0, 0, 0}), {0, 0, 10});
  expectNear(cam->worldToCameraMatrix().MultiplyPoint3x4({3, 0, 5}), {3, 5, 10});
  expectNear(cam->cameraToWorldMatrix().MultiplyPoint3x4({0, 0, 10}), {0, 0, 0});
  expectNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 1.0f, 10});
  engine::Ray ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  expectNear(ray.origin, {0, 9.7f, 0});
  expectNear(ray.direction, {0, -1, 0});
}

// Guards against orthographic sizes, aspect and the pixel rectangle being mixed up.
TEST_F(SvcCamera, OrthographicAndViewportRect) {
  Camera* cam = make("ortho", {0, 0, -10});
  cam->orthographic = true;
  cam->orthographicSize = 5.0f;
  expectNear(cam->WorldToViewportPoint({5 * kAspect, 5, 0}), {1, 1, 10});
  expectNear(cam->WorldToScreenPoint({0, -2.5f, 3}), {960, 270, 13}, 1e-2f);
  engine::Ray ray = cam->ScreenPointToRay({0, 0, 50});
  expectNear(ray.origin, {-5 * kAspect, -5, -9.7f});
  expectNear(ray.direction, {0, 0, 1});
  engine::Matrix4x4 p = cam->projectionMatrix();
  EXPECT_NEAR(p(0, 0), 1.0f / (5 * kAspect), 1e-6f);
  EXPECT_NEAR(p(1, 1), 0.2f, 1e-6f);
  EXPECT_NEAR(p(2, 2), 2.0f / 999.7f, 1e-7f);

  cam->rect = {0.5f, 0.0f, 0.5f, 1.0f};
  EXPECT_EQ(cam->pixelRect(), (engine::Rect{960, 0, 960, 1080}));
  EXPECT_NEAR(cam->aspect(), 960.0f / 1080.0f, 1e-6f);
  expectNear(cam->WorldToScreenPoint({0, 0, 0}), {1440, 540, 10}, 1e-2f);
  cam->setAspect(2.0f);
  EXPECT_EQ(cam->aspect(), 2.0f);
  cam->ResetAspect();
  EXPECT_NEAR(cam->aspect(), 960.0f / 1080.0f, 1e-6f);
  ASSERT_TRUE(engine::Application::instance().setScreenSize(1000, 1000));
  EXPECT_NEAR(cam->aspect(), 0.5f, 1e-6f);
}

// Guards against Camera.main picking a disabled or untagged camera, and allCameras ignoring depth or activity.
TEST_F(SvcCamera, MainAndAllCameras) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* a = make("a");
  Camera* b = make("b");
  Camera* c = make("c");
  Camera* hidden = make("hidden");
  a->depth = 5;
  b->depth = -1;
  c->depth = 5;
  hidden->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, c}));
  EXPECT_EQ(Camera::main(), nullptr);
  a->gameObject()->setTag("MainCamera");
  hidden->gameObject()->setTag("MainCamera");
  c->gameObject()->setTag("MainCamera");
  EXPECT_EQ(Camera::main(), a);
  a->setEnabled(false);
  EXPECT_EQ(Camera::main(), c);
  EXPECT_EQ(Camera::allCamerasCount(), 2);
}

// Guards the registry of enabled cameras against keeping a disabled, deactivated or destroyed camera, losing
// one that comes back, or ordering equal depths by when they were enabled instead of where they stand in the
// scene (as a walk over the scene's objects gives them).
TEST_F(SvcCamera, EnabledCameraRegistryFollowsEnableDisableDestroyAndSceneOrder) {
  Camera* a = make("a");
  Camera* b = make("b");
  auto* holder = engine::GameObject::Create("holder");
  Camera* child = make("child");
  child->transform()->SetParent(holder->transform());
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{a, b, child}));
  a->setEnabled(false);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, child}));
  a->setEnabled(true);  // enabled last, still first in the scene
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{a, b, child}));
  b->transform()->SetAsFirstSibling();
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a, child}));
  holder->SetActive(false);
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a}));
  holder->SetActive(true);
  child->depth = -2;
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{child, b, a}));
  engine::Object::DestroyImmediate(b->gameObject());
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{child, a}));
  engine::Object::Destroy(a);
  engine.step();
  EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{child}));
}

}  // namespace
