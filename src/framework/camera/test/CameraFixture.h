/*
 * Runs camera tests on a real engine whose shared singletons are reset before and after each test,
 * so that no state passes from one to the next. A test usually switches a camera on, builds
 * timeline text with Touch, and passes it to Frames, which feeds it in while the engine runs.
 */
#pragma once
// Test helper: an engine with a clean stage, input, touch re-publisher and camera manager;
// Frames() runs engine frames that deliver an input timeline the way the client does.
#include <string>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/InputTimeline.h"
#include "engine/Settings.h"
#include "engine/events/EventSystem.h"
#include "engine/tween/Tween.h"
#include "framework/camera/CameraManager.h"
#include "framework/camera/CityCamera.h"
#include "framework/input/TouchManager.h"
#include "framework/input/UIInputFeed.h"
#include "framework/scene/SceneUIManager.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace vastmoor::testing {

// The engine member is built before the constructor body and destroyed after the destructor body,
// so both Clean calls run while it exists.
class CameraTest : public ::testing::Test {
 protected:
  CameraTest() { Clean(); }
  ~CameraTest() override {
    // The camera manager is reset here ahead of the application, which Clean resets first.
    CameraManager::Instance().ResetForTests();
    Clean();
  }
  void Clean() {
    engine::Application::reset();
    engine::Settings::resetCurrent();
    ui::Stage::reset();
    ui::UIConfig::reset();
    engine::Input::resetCurrent();
    engine::EventSystem::current().Reset();
    TouchManager::Instance().ResetForTests();
    CameraManager::Instance().ResetForTests();
    SceneUIManager::Instance().ResetForTests();
  }
  CameraManager& cm() { return CameraManager::Instance(); }
  // The city camera switched on (centred on the default map, size 900).
  CityCamera& City() {
    // The cameras are set up once per test, so repeated calls only activate the city camera again.
    if (!cm().initialized()) cm().InitCameras();
    cm().ActiveCamera(static_cast<int>(SceneType::CITY));
    return *cm().cityCamera();
  }
  void Tweens(float dt) { engine::tween::TweenManager::of(engine).Update(dt, dt); }
  void Frames(const std::string& timelineText, int frames) {
    auto timeline = engine::InputTimeline::parse(timelineText);
    UIInputFeed feed;
    // The lambda holds timeline and feed by reference, so the hook must be cleared before they go
    // out of scope.
    engine.onInput.push_back([&] {
      auto& input = engine::Input::current();
      input.beginFrame();
      // Timeline frames are absolute engine frame counts; a later call in the same test has to add
      // the current count to its frame numbers.
      timeline.deliver(engine.time().frameCount(), input, {});
      feed.Deliver(input, 1080, static_cast<float>(engine.time().unscaledDeltaTime()));
    });
    engine.run(frames);
    engine.onInput.clear();
  }
  // Each event ends in a newline, so results can be joined into one timeline.
  static std::string Touch(int frame, int id, const char* phase, float x, float y) {
    return "{\"frame\": " + std::to_string(frame) + ", \"touch\": {\"id\": " + std::to_string(id) + ", \"phase\": \"" +
           phase + "\", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}\n";
  }

  engine::Engine engine;
};

}  // namespace vastmoor::testing
