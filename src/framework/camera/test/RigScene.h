#pragma once
// Test helper: a canvas scene built from a scene description the way a bundle's scene is,
// with the camera rig's settings holder, a ground box on "CameraDragLayer" that serves as
// the drag plane, the engine UI event system's object and a canvas whose full-screen
// "dragPanel" carries a badge (an image over the panel) and beside it a button with its own
// handlers. Frames() delivers an input timeline the way the client does.
#include <string>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputTimeline.h"
#include "engine/Settings.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/events/EventSystem.h"
#include "framework/camera/CameraController.h"
#include "framework/camera/ProjManager.h"
#include "framework/input/UIEventController.h"
#include "framework/input/UIInputFeed.h"
#include "framework/input/Util.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/State.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace vastmoor::testing {

class RigScene : public ::testing::Test {
 protected:
  // The look position is the origin; the camera looks 45 degrees down from 30 units away.
  static constexpr const char* kManager =
      R"({"id": 3, "name": "Manager", "components": [{"type": "ProjManager", "fields": {"dragPlane": {"$ref": 2},
          "cameraLookPos": [0, 0, 0], "cameraRotation": [45, 0, 0], "DistanceOfCameraToSea": 30}}]})";
  static constexpr const char* kCanvas = R"({"name": "UICanvas", "components": [{"type": "Canvas"},
      {"type": "UIEventController"}], "children": [
        {"name": "dragPanel", "components": [{"type": "ScreenRect", "fields": {"fullScreen": true, "color": [0, 0, 0, 0]}}],
         "children": [{"name": "badge", "components": [{"type": "ScreenRect", "fields": {"rect": [0, 0, 200, 200]}}]}]},
        {"name": "button", "components": [{"type": "ScreenRect", "fields": {"rect": [1720, 0, 200, 200]}}]}]})";

  RigScene() {
    Clean();
    OpenEngineLuaApi(lua);
    OpenCameraLuaApi(lua);
  }
  ~RigScene() override { Clean(); }
  void Clean() {
    engine::Application::reset();
    engine::Settings::resetCurrent();
    ui::Stage::reset();
    ui::UIConfig::reset();
    engine::Input::resetCurrent();
    engine::EventSystem::current().Reset();
    Util::pos.reset();
  }
  // The scene's objects; `ground` replaces the ground object, `canvas` the canvas.
  void Build(const std::string& ground = Ground(15), const std::string& canvas = kCanvas,
             const std::string& manager = kManager) {
    std::string json = R"({"format": 1, "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {}}]},
        )" + ground + ",\n" +
                       manager + R"(,
        {"name": "EventSystem"}, )" +
                       canvas + "]}";
    auto desc = engine::ObjectDescription::parse(json, "rig.scene.json", engine::ObjectDescription::Kind::Scene);
    engine::DescriptionBuilder::build(desc, nullptr, nullptr, {});
  }
  // A 40 x 40 box on a layer (15 is "CameraDragLayer") whose top is the ground y = 0.
  static std::string Ground(int layer) {
    return R"({"id": 2, "name": "Ground", "layer": )" + std::to_string(layer) +
           R"(, "components": [{"type": "BoxCollider", "fields": {"center": [0, -0.5, 0], "size": [40, 1, 40]}}]})";
  }
  void Frames(const std::string& timelineText, int frames) {
    auto timeline = engine::InputTimeline::parse(timelineText);
    UIInputFeed feed;
    engine.onInput.push_back([&] {
      auto& input = engine::Input::current();
      input.beginFrame();
      timeline.deliver(engine.time().frameCount(), input, {});
      feed.Deliver(input, 1080, static_cast<float>(engine.time().unscaledDeltaTime()));
    });
    engine.run(frames);
    engine.onInput.clear();
  }
  static std::string Touch(int frame, int id, const char* phase, float x, float y) {
    return "{\"frame\": " + std::to_string(frame) + ", \"touch\": {\"id\": " + std::to_string(id) + ", \"phase\": \"" +
           phase + "\", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}\n";
  }
  static std::string Mouse(int frame, float x, float y, const char* down = nullptr) {
    return "{\"frame\": " + std::to_string(frame) + ", \"mouse\": {\"x\": " + std::to_string(x) +
           ", \"y\": " + std::to_string(y) + (down ? std::string(", \"down\": ") + down : "") + "}}\n";
  }
  CameraController* rig() { return CameraController::inst.get(); }
  UIEventController* controller() { return UIEventController::inst.get(); }
  engine::Transform* cameraTransform() { return engine::GameObject::Find("Main Camera")->transform(); }

  engine::Engine engine;
  luabind::State lua;
};

}  // namespace vastmoor::testing
