#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/camera/TouchBox.h"
#include "ui/Stage.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;

// Guards against boxes found off their placed, turned and scaled volume, or behind the ray.
TEST(TouchBox, RaycastFollowsTheObjectsPlacement) {
  engine::Engine engine;
  auto* go = engine::GameObject::Create("box");
  go->transform()->setPosition({10, 0, 0});
  go->transform()->setEulerAngles({0, 45, 0});
  go->transform()->setLocalScale({2, 2, 2});
  auto* box = go->AddComponent<TouchBox>();
  box->center = {0, 1, 0};  // the box spans y 1..3 in the world
  struct Case {
    Vector3 origin, direction;
    std::optional<float> distance;
  } cases[] = {
      {{10, 10, 0}, {0, -1, 0}, 7.0f},            // from above onto its top at y 3
      {{10, 0.5f, 0}, {0, -1, 0}, std::nullopt},  // under its bottom
      {{10, 10, 0}, {0, 1, 0}, std::nullopt},     // pointing away
      {{10 + 1.3f, 10, 0}, {0, -1, 0}, 7.0f},     // a corner of the turned box reaches out to 1.41
      {{10 + 1.5f, 10, 0}, {0, -1, 0}, std::nullopt},
      {{10, 2, 0}, {1, 0, 0}, 0.0f},  // starts inside
  };
  for (const auto& c : cases) {
    auto d = box->Raycast(engine::Ray(c.origin, c.direction));
    ASSERT_EQ(d.has_value(), c.distance.has_value()) << c.origin.x << "," << c.origin.y;
    if (d) {
      EXPECT_NEAR(*d, *c.distance, 1e-3f);
    }
  }
}

// Guards against the description fields being ignored, or the nearest box not winning the pick.
TEST(TouchBox, DescriptionFieldsAndNearestPick) {
  engine::Engine engine;
  ui::Stage::reset();
  TouchBox::Register();
  auto entry = engine::ComponentRegistry::Find("TouchBox");
  ASSERT_TRUE(entry);
  auto made = entry->factory();
  auto* box = dynamic_cast<TouchBox*>(made.get());
  ASSERT_NE(box, nullptr);
  std::map<long long, engine::GameObject*> none;
  auto fields = nlohmann::json::parse(R"({"center": [1, 2, 3], "size": [4, 5, 6]})");
  entry->setFields(*box, engine::ComponentFields("city.scene.json", "TouchBox", fields, none, {}));
  EXPECT_EQ(box->center, (Vector3{1, 2, 3}));
  EXPECT_EQ(box->size, (Vector3{4, 5, 6}));

  auto* camGo = engine::GameObject::Create("cam");
  camGo->transform()->setPosition({0, 100, 0});
  camGo->transform()->setEulerAngles({90, 0, 0});
  auto* cam = camGo->AddComponent<engine::Camera>();
  cam->orthographic = true;
  auto* low = engine::GameObject::Create("low");
  low->AddComponent<TouchBox>()->size = {10, 10, 10};
  auto* high = engine::GameObject::Create("high");
  high->transform()->setPosition({0, 20, 0});
  high->AddComponent<TouchBox>();
  ui::Vec2 centre{960, 540};
  EXPECT_EQ(TouchBox::PickThroughCamera(cam, centre), high);
  high->SetActive(false);
  EXPECT_EQ(TouchBox::PickThroughCamera(cam, centre), low);
  EXPECT_EQ(TouchBox::PickThroughCamera(cam, {0, 0}), nullptr);
  EXPECT_EQ(TouchBox::PickThroughCamera(low, centre), nullptr);  // not a camera
  EXPECT_EQ(TouchBox::PickThroughCamera(nullptr, centre), nullptr);
}

}  // namespace
}  // namespace vastmoor::testing
