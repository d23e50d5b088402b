#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/anim/test/AnimFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class AnimationControlTest : public AnimFixture {};

// Guards against a one-shot clip never completing, completing at the wrong time, or a second change not
// cancelling the first clip's pending completion.
TEST_F(AnimationControlTest, OneShotCompletesAfterItsLengthAndASecondChangeCancels) {
  AnimationControl* c = unit();
  ASSERT_TRUE(c->_animationData);
  const float t0 = sceneTime();
  c->ChangeAnimation("attack", "idle", 0.0f, false);
  EXPECT_EQ(prop("_AnimStart"), 2.0f);
  EXPECT_EQ(prop("_AnimEnd"), 3.5f);
  EXPECT_FLOAT_EQ(prop("_AnimOff"), -t0);
  EXPECT_FALSE(c->isLoop);
  EXPECT_FLOAT_EQ(c->maxTime, 1.5f);
  ASSERT_TRUE(stepUntil([&] { return prop("_AnimStart") == 0.0f; }, 100));
  EXPECT_FLOAT_EQ(sceneTime() - t0, 1.5f);
  EXPECT_EQ(prop("_AnimEnd"), 1.0f);
  EXPECT_TRUE(c->isLoop);
  EXPECT_FALSE(c->hasPendingCompletion());

  c->ChangeAnimation("attack", "idle", 0.0f, false);
  steps(12);
  c->ChangeAnimation("walk", "", 0.0f, false);
  steps(40);
  EXPECT_EQ(prop("_AnimStart"), 1.0f);  // still walking: the attack's completion was cancelled
  // A one-shot clip without a successor stays.
  c->ChangeAnimation("attack", "", 0.0f, false);
  steps(40);
  EXPECT_EQ(prop("_AnimStart"), 2.0f);
}

// Guards against a cross-fade that never ends, overshoots 1, or copies the old range when no blend was asked.
TEST_F(AnimationControlTest, BlendReachesOneAfterAThirdOfASecond) {
  engine->setHeadlessStep(1.0 / 30);
  AnimationControl* c = unit();
  c->ChangeAnimation("walk", "", 0.5f, false);
  const float walkOff = prop("_AnimOff");
  c->ChangeAnimation("idle", "", 0.0f, false);
  EXPECT_EQ(prop("_OldAnimStart"), 0.0f);
  EXPECT_EQ(prop("_Blend"), 0.0f);
  EXPECT_FALSE(c->isBlend);
  c->ChangeAnimation("walk", "", 0.5f, false);
  c->ChangeAnimation("idle", "", 0.0f, true);
  EXPECT_EQ(prop("_OldAnimStart"), 1.0f);
  EXPECT_EQ(prop("_OldAnimEnd"), 2.0f);
  EXPECT_FLOAT_EQ(prop("_OldAnimOff"), walkOff);
  EXPECT_EQ(prop("_Blend"), 0.0f);
  const float t0 = sceneTime();
  ASSERT_TRUE(stepUntil([&] { return !c->isBlend; }, 100));
  EXPECT_NEAR(sceneTime() - t0, 1.0 / 3, 1.5 / 30);
  EXPECT_EQ(prop("_Blend"), 1.0f);
  steps(5);
  EXPECT_EQ(prop("_Blend"), 1.0f);
  // No blend asked: the old range and weight stay as they were.
  c->ChangeAnimation("attack", "", 0.0f, false);
  EXPECT_EQ(prop("_OldAnimStart"), 1.0f);
  EXPECT_EQ(prop("_Blend"), 1.0f);
}

// The pose the unit shader shows: clip time runs at 1 − "_Speed" from the offset, so that freezing (offset
// less the frame time) holds it at the default speed 0 and a speed change keeps it where it is.
float clipTime(float T, float off, float speed) { return T * (1 - speed) + off; }

// Guards against GetSpeed reading anything but 0 before a change, or ChangeSpeed making the pose jump.
TEST_F(AnimationControlTest, SpeedStartsAtZeroAndChangesKeepThePose) {
  AnimationControl* c = unit();
  EXPECT_EQ(c->GetSpeed(), 0.0f);
  c->ChangeAnimation("walk", "", 0.25f, false);
  EXPECT_EQ(c->GetSpeed(), 0.0f);
  steps(10);
  for (float s : {0.5f, -1.0f, 0.0f, 2.0f}) {
    const float T = sceneTime();
    const float before = clipTime(T, prop("_AnimOff"), prop("_Speed"));
    const float d = prop("_Speed"), o = prop("_AnimOff");
    c->ChangeSpeed(s);
    EXPECT_EQ(c->GetSpeed(), s);
    EXPECT_NEAR(prop("_AnimOff"), o + T * (s - d), 1e-4);
    EXPECT_NEAR(clipTime(T, prop("_AnimOff"), prop("_Speed")), before, 1e-4) << s;
    steps(3);
  }
}

// Guards against a frozen unit's pose drifting, or Frezz stopping the completion timer.
TEST_F(AnimationControlTest, FrozenPoseHoldsAndTheTimerRuns) {
  AnimationControl* c = unit();
  c->ChangeAnimation("attack", "idle", 0.0f, false);
  steps(2);
  c->Frezz();
  const float held = clipTime(sceneTime(), prop("_AnimOff"), prop("_Speed"));
  steps(5);
  EXPECT_NEAR(clipTime(sceneTime(), prop("_AnimOff"), prop("_Speed")), held, 1e-4);
  ASSERT_TRUE(stepUntil([&] { return prop("_AnimStart") == 0.0f; }, 40));  // idle came while frozen
  c->Resume();
  const float t = clipTime(sceneTime(), prop("_AnimOff"), prop("_Speed"));
  steps(4);
  EXPECT_NEAR(clipTime(sceneTime(), prop("_AnimOff"), prop("_Speed")), t + 0.25f, 1e-4);
}

// Guards against by-id changes ignoring the configured nextAct, an unknown id changing a clip, and an unknown
// clip name (or a change before the table came) changing anything.
TEST_F(AnimationControlTest, ActionIdsAndUnknownNames) {
  AnimationControl* c = unit();
  auto& m = AnimationDataManager::Instance();
  m.SetActIdToNames({{1, "attack", "walk"}, {2, "idle", ""}, {3, "stand", ""}});
  m.SetActIdToNames({{3, "walk", ""}});
  EXPECT_EQ(m.GetActIdToName(3)->act, "walk");
  EXPECT_FALSE(m.GetActIdToName(9));
  c->ChangeAnimation(1, 99, 0.0f, false);  // 99 is no action: attack's own nextAct
  EXPECT_EQ(c->_nextAnimation, "walk");
  c->ChangeAnimation(1, 2, 0.0f, false);
  EXPECT_EQ(c->_nextAnimation, "idle");
  EXPECT_THROW(c->ChangeAnimation(42, 2, 0.0f, false), std::out_of_range);
  EXPECT_EQ(c->_nextAnimation, "idle");
  EXPECT_EQ(prop("_AnimStart"), 2.0f);
  LogCapture log;
  c->ChangeAnimation("fly", "idle", 0.0f, true);
  EXPECT_EQ(prop("_AnimStart"), 2.0f);
  EXPECT_FALSE(c->isBlend);
  EXPECT_EQ(c->_nextAnimation, "idle");
  EXPECT_TRUE((log.count("fly") > 0));
  // The stand line that came later replaced the first.
  c->ChangeAnimation("stand", "", 0.0f, false);
  EXPECT_EQ(prop("_AnimStart"), 5.0f);
  EXPECT_TRUE(c->isLoop);
}

// Guards against a bad table being cached or delivered, or a good one being parsed again for every unit.
TEST_F(AnimationControlTest, ClipTablesLoadOnceAndBadOnesNever) {
  auto& m = AnimationDataManager::Instance();
  for (const char* bad : {"broken_flag", "broken_number", "missing"}) {
    int calls = 0;
    LogCapture log;
    m.LoadAnimationConfig(bad, [&](const auto&) { ++calls; });
    // A missing asset is reported by the bundle manager; a bad table by the parse.
    const std::string said = std::string(bad) == "missing" ? "missing" : std::string("clip table line");
    EXPECT_TRUE(stepUntil([&] { return log.count(said) > 0; }, 2000)) << bad;
    steps(3);
    EXPECT_EQ(calls, 0) << bad;
    EXPECT_FALSE(m.anmDatas.count(bad)) << bad;
  }
  AnimationControl* broken = unit("broken_flag");
  EXPECT_FALSE(broken->_animationData);
  AnimationControl* a = unit();
  AnimationControl* b = unit();
  EXPECT_EQ(a->_animationData, b->_animationData);
  int calls = 0;
  m.LoadAnimationConfig("soldier", [&](const auto& t) { calls += t->count("idle") ? 1 : 100; });
  EXPECT_EQ(calls, 1);  // at once, from the cache
}

// Guards against events firing early, more than once a loop, counters reset by the same clip again, or a
// duplicate event replacing the first.
TEST_F(AnimationControlTest, EventsFireOncePerLoop) {
  AnimationControl* c = unit();
  std::vector<std::pair<std::string, float>> fired;
  float t0 = 0;
  recv->SetLuaCallback([&](std::string n) { fired.emplace_back(n, sceneTime() - t0); });
  recv->SetLuaIntCallback([&](int id) { fired.emplace_back(std::to_string(id), sceneTime() - t0); });
  recv->AddEvent("idle", "step", 0.2f, 0);
  recv->AddEvent("idle", "hit", 0.5f, 7);
  EXPECT_THROW(recv->AddEvent("idle", "step", 0.9f, 0), std::invalid_argument);
  EXPECT_EQ(recv->eventList.at("idle").at("step").time, 0.2f);
  c->ChangeAnimation("idle", "", 0.0f, false);
  t0 = sceneTime();
  steps(40);  // 2.5 s
  std::vector<std::pair<std::string, float>> want = {
      {"step", 0.25f}, {"7", 0.5625f}, {"step", 1.25f}, {"7", 1.5625f}, {"step", 2.25f}};
  EXPECT_EQ(fired, want);
  // The same clip again keeps the counters; another clip with events resets them.
  fired.clear();
  c->ChangeAnimation("idle", "", 0.0f, false);
  steps(4);
  EXPECT_EQ(fired, (std::vector<std::pair<std::string, float>>{{"7", 2.5625f}}));  // counting on from 2.5 s
  recv->AddEvent("walk", "w", 0.1f, 0);
  fired.clear();
  c->ChangeAnimation("walk", "", 0.0f, false);
  t0 = sceneTime();
  steps(2);
  EXPECT_EQ(fired, (std::vector<std::pair<std::string, float>>{{"w", 0.125f}}));
  // Clip events sent by the engine come in by name.
  recv->gameObject()->sendMessage("AnimationEvent", "baked");
  EXPECT_EQ(fired.back().first, "baked");
}

}  // namespace
}  // namespace vastmoor::testing
