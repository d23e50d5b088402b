#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "framework/diag/FPSable.h"
#include "framework/diag/PerformanceTest.h"
#include "framework/diag/SetWindowText.h"
#include "framework/test_support/LogCapture.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/Stage.h"

namespace vastmoor::testing {
namespace {

class Diagnostics : public ::testing::Test {
 protected:
  Diagnostics() {
    engine::Application::reset();
    ui::Stage::reset();
  }
  ~Diagnostics() override {
    SetWindowText::TitleWriter = nullptr;
    engine::Application::reset();
    ui::Stage::reset();
  }
  template <class T>
  T* add(const char* name) {
    return engine::GameObject::Create(name)->AddComponent<T>();
  }
  engine::Engine engine;
};

// Guards against slot digits written wrongly: truncation, zero padding, dropped leading digits,
// and a first value equal to the stored one leaving the template as it stands.
TEST_F(Diagnostics, SlotTextsOfTheTemplates) {
  auto* panel = add<FPSable>("fps");
  engine.step();  // Start builds the panel
  ASSERT_NE(panel->root(), nullptr);
  EXPECT_EQ(panel->root()->name(), "FPSRoot");
  EXPECT_TRUE(panel->root()->fairyBatching);
  struct Case {
    int slot;
    double value;
    const char* text;
  } cases[] = {
      {0, 7.5, "07.50"},  {1, 0.1333, "0.133"}, {9, 128, "28"},     {0, 125, "25.00"},
      {2, 0, "1000"},  // equals the stored value: the template stays
      {2, 7, "0007"},     {10, 123456, "23456"}, {1, 0.0339, "0.033"}, {6, 12.9, "0012"},
  };
  for (const auto& c : cases) {
    panel->SetValue(c.slot, c.value);
    EXPECT_EQ(panel->SlotText(c.slot), c.text) << "slot " << c.slot << " value " << c.value;
  }
  panel->SetValue(11, 5);  // outside the slots: ignored
  panel->SetValue(-1, 5);
}

// Guards against the warning colour following the wrong comparison: red when the rate + 5 is
// below the target (30 when unset), white otherwise, and an unchanged rate changing nothing.
TEST_F(Diagnostics, RateColours) {
  auto* panel = add<FPSable>("fps");
  engine.step();
  const ui::Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
  struct Case {
    int target;
    double fps;
    ui::Color colour;
  } cases[] = {{-1, 24, red}, {-1, 26, white}, {30, 24, red}, {30, 26, white}, {60, 50, red}, {60, 56, white}};
  for (const auto& c : cases) {
    engine::Application::instance().setTargetFrameRate(c.target);
    panel->UpdateFPS(c.fps, 1.0 / c.fps);
    EXPECT_EQ(panel->SlotColor(0), c.colour) << c.fps << " at target " << c.target;
    EXPECT_EQ(panel->_frameCount, static_cast<float>(c.fps));
  }
  panel->UpdateFPS(24, 1.0 / 24);
  EXPECT_EQ(panel->SlotText(0), "24.00");
  EXPECT_EQ(panel->SlotText(1), "0.041");
}

// Guards against the panel not standing in the UI stage, with its labels, or staying after its
// component goes.
TEST_F(Diagnostics, PanelOnTheStage) {
  auto* panel = add<FPSable>("fps");
  engine.step();
  ui::GRoot* root = ui::Stage::inst().root();
  ASSERT_NE(root->GetChild("FPSRoot"), nullptr);
  EXPECT_EQ(panel->SlotText(8).size(), 4u);  // the processor frequency, written at start
  engine::Object::DestroyImmediate(panel->gameObject());
  EXPECT_EQ(root->GetChild("FPSRoot"), nullptr);
}

// A clock that moves on by `step` at every second reading: each batch lasts exactly `step`.
struct BatchClock {
  std::chrono::microseconds step;
  PerformanceTest::Clock::time_point t{};
  int reads = 0;
  PerformanceTest::Clock::time_point operator()() {
    if (reads++ % 2 == 1) t += step;
    return t;
  }
};

// Guards against earlier batches counting again in later stopwatch readings: with 1 ms per
// batch a frame draws 17 batches (past 16 ms) and the score is 100 draws per millisecond; the
// callback comes after frameCount + 1 frames with the log line in no-break spaces, and the
// component goes at once.
TEST_F(Diagnostics, TestScoreCountsEachBatchOnce) {
  LogCapture log;
  auto* go = engine::GameObject::Create("GameStart");
  auto* test = go->AddComponent<PerformanceTest>();
  int batches = 0;
  test->drawBatch = [&] { ++batches; };
  test->now = BatchClock{std::chrono::milliseconds(1)};
  std::vector<float> scores;
  test->_callback = [&](float s) { scores.push_back(s); };
  test->_maxCount = 10;
  int frames = 0;
  while (scores.empty() && frames < 20) {
    engine.step();
    ++frames;
  }
  EXPECT_EQ(frames, 11);
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_FLOAT_EQ(scores[0], 100.0f);
  EXPECT_EQ(batches, 17 * 11);
  EXPECT_EQ(go->GetComponent<PerformanceTest>(), nullptr);
  const std::string nb = "\u00a0";
  EXPECT_TRUE(log.has("Performance" + nb + "test" + nb + "draw" + nb + "mesh" + nb + "time(MS):" + nb + "18," + nb +
                      "draw" + nb + "times:" + nb + "1870," + nb + "score:" + nb + "100"))
      << ::testing::PrintToString(log.texts());
  engine.step();
  EXPECT_EQ(scores.size(), 1u);
}

// Guards against a frame drawing past its budget or its batch limit: slow batches stop after the
// one that passes 16 ms, fast ones at 1,000 batches.
TEST_F(Diagnostics, TestScoreFrameBudget) {
  struct Case {
    std::chrono::microseconds step;
    int batchesPerFrame;
  } cases[] = {{std::chrono::milliseconds(5), 4}, {std::chrono::microseconds(0), 1000}, {std::chrono::milliseconds(20), 1}};
  for (const auto& c : cases) {
    auto* test = engine::GameObject::Create("t")->AddComponent<PerformanceTest>();
    int batches = 0;
    test->drawBatch = [&] { ++batches; };
    test->now = BatchClock{c.step};
    test->_maxCount = 1;
    engine.step();
    EXPECT_EQ(batches, c.batchesPerFrame) << c.step.count() << " us per batch";
    EXPECT_EQ(test->_totalDrawTimes, c.batchesPerFrame * PerformanceTest::kBatch);
    engine::Object::DestroyImmediate(test->gameObject());
  }
}

// Guards against a model without a mesh renderer starting the measurement (and then a callback
// with a score of nothing): it stays not ready with a warning.
TEST_F(Diagnostics, TestScoreModelWithoutMesh) {
  LogCapture log;
  auto* test = engine::GameObject::Create("GameStart")->AddComponent<PerformanceTest>();
  test->SetModel(engine::GameObject::Create("empty"), 10);
  test->SetModel(nullptr, 10);
  EXPECT_EQ(test->_maxCount, 0);
  EXPECT_EQ(log.count("PerformanceTest:"), 2u);
}

// Guards against the benchmark timing draws that never reach the renderer: the model's mesh is
// drawn through its material's first pass, 100 draws a batch, and they count in the frame's
// draw statistics.
TEST_F(Diagnostics, TestScoreDrawsTheModel) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
  engine::Material material(engine::Shader::Find("Unlit/Color"));
  auto* model = engine::GameObject::Create("M_11010002");
  model->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Mesh::builtin("Quad"));
  model->AddComponent<engine::MeshRenderer>()->setSharedMaterial(&material);
  auto* test = engine::GameObject::Create("GameStart")->AddComponent<PerformanceTest>();
  float score = -1;
  test->_callback = [&](float s) { score = s; };
  test->SetModel(model, 1);
  ASSERT_EQ(test->_maxCount, 1);
  engine.step();
  const int draws = test->_totalDrawTimes;
  EXPECT_GT(draws, 0);
  EXPECT_EQ(draws % PerformanceTest::kBatch, 0);
  EXPECT_GE(engine::render::RenderSystem::instance().lastFrame().drawCalls, draws);
  engine.step();
  EXPECT_GT(score, 0);
  engine::render::RenderSystem::instance().useDevice(nullptr);
}

// Guards against the scripts' entry adding the benchmark anywhere but the boot object, or
// crashing without one.
TEST_F(Diagnostics, StartRunsOnTheBootObject) {
  LogCapture log;
  EXPECT_EQ(PerformanceTest::Start("a.ab", "A", 10, nullptr), nullptr);
  EXPECT_EQ(log.count("no \"GameStart\" object"), 1u);
  auto* boot = engine::GameObject::Create("GameStart");
  PerformanceTest* test = PerformanceTest::Start("a.ab", "A", 10, [](float) {});
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->gameObject(), boot);
  EXPECT_TRUE(static_cast<bool>(test->_callback));
}

// Guards against the window title being rewritten every frame instead of only when the
// resolution changes.
TEST_F(Diagnostics, TitleOnlyOnResolutionChange) {
  std::vector<std::string> titles;
  SetWindowText::TitleWriter = [&](const std::string& t) { titles.push_back(t); };
  auto& app = engine::Application::instance();
  app.setScreenSize(1920, 1080);
  auto* s = add<SetWindowText>("title");
  for (int i = 0; i < 3; ++i) engine.step();
  app.setScreenSize(800, 600);
  for (int i = 0; i < 3; ++i) engine.step();
  app.setScreenSize(800, 600);
  engine.step();
  const std::string folder = app.workingFolder().string();
  EXPECT_THAT(titles, ::testing::ElementsAre("Vastmoor - 1920x1080 - " + folder, "Vastmoor - 800x600 - " + folder));
  EXPECT_EQ(s->_w, 800);
  EXPECT_EQ(s->_h, 600);
  EXPECT_EQ(s->myWindowHandle, 0u);  // no window here
}

}  // namespace
}  // namespace vastmoor::testing
