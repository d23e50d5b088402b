#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "framework/lua/GLuaComponent.h"
#include "framework/lua/LuaTimer.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"

namespace {

constexpr const char* kPackage = R"({"name": "Ext", "items": [
  {"name": "Panel", "type": "component", "width": 100, "height": 50,
   "children": [{"type": "text", "name": "label", "text": "hi", "width": 80, "height": 20}]}]})";

// Guards: the callback in the user data slot runs once, after the base build, and the slot is cleared;
// any other slot value stays and the component builds like a plain one.
TEST(GLuaComponent, CallsItsConstructionCallbackOnce) {
  ui::UIPackage::AddPackage(kPackage, "Ext");
  std::string url = ui::UIPackage::GetItemURL("Ext", "Panel");
  int calls = 0;
  bool childSeen = false;
  ui::UIObjectFactory::SetPackageItemExtension(url, [&] {
    auto c = std::make_shared<vastmoor::GLuaComponent>();
    c->data = vastmoor::GLuaComponent::ExtendFunc([&](const std::shared_ptr<ui::GComponent>& self) {
      ++calls;
      childSeen = self->GetChild("label") != nullptr;
    });
    return c;
  });
  auto obj = ui::UIPackage::CreateObject("Ext", "Panel");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(childSeen);
  EXPECT_FALSE(obj->data.has_value());

  ui::UIObjectFactory::SetPackageItemExtension(url, [] {
    auto c = std::make_shared<vastmoor::GLuaComponent>();
    c->data = 42;
    return c;
  });
  auto plain = ui::UIPackage::CreateObject("Ext", "Panel");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::any_cast<int>(plain->data), 42);
  ui::UIObjectFactory::Clear();
  ui::UIPackage::RemovePackage("Ext");
}

// Guards: the timer hands over the scaled and unscaled steps each frame, and does nothing unset.
TEST(LuaTimer, CallsBackEveryFrameWithBothSteps) {
  engine::Engine engine;
  auto* timer = engine::GameObject::Create("T")->AddComponent<vastmoor::LuaTimer>();
  engine.step();  // no callback yet: nothing happens
  std::vector<std::pair<float, float>> steps;
  timer->SetTimerCallback([&](float dt, float udt) { steps.emplace_back(dt, udt); });
  engine.time().setTimeScale(0.5f);
  engine.step();
  engine.step();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_NEAR(steps[1].first, 0.5f / 30, 1e-6);
  EXPECT_NEAR(steps[1].second, 1.0f / 30, 1e-6);
}

}  // namespace
