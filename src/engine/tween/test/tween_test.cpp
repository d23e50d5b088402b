/*
 * Checks the tween code at two levels: easing functions as plain values against a table, and
 * running tweens advanced by chosen time steps. The playing tests share a fixture that gives each
 * one a fresh engine with one object. They create tweens, advance time through the manager or the
 * engine's frame step, then compare values, callback order and play state. Tests that compare a
 * value part way set a linear ease, so the expected number is the start plus the distance times
 * the played fraction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../test/core_test_support.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace {

using coretest::expectNear;
using engine::Vector3;
namespace tw = engine::tween;
using tw::Ease;

// Guards against any ease of the table drifting from its formula or missing its ends.
TEST(Tween, EaseTableMatchesFormulas) {
  // InOut rows sit at a quarter because that is the middle of their first half. InOutQuad at 0.25
  // is half of InQuad at 0.5, so 0.25 / 2 = 0.125, and at 0.75 it mirrors to 1 - 0.125 = 0.875.
  // The Flash rows rise to 1 at a third and are back down to 0.5 at one half.
  struct Case {
    Ease ease;
    float t, want;
  } cases[] = {
      {Ease::Unset, 0.5f, 0.75f},  // the default is OutQuad
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InOutQuint, 0.25f, 0.015625f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.1339746f},
      {Ease::OutCirc, 0.5f, 0.8660254f},
      {Ease::InOutCirc, 0.25f, 0.0669873f},
      {Ease::InElastic, 0.5f, -0.015625f},
      {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::InOutElastic, 0.25f, 0.0119694f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
      {Ease::Flash, 1.0f / 6, 0.5f},
      {Ease::Flash, 1.0f / 3, 1.0f},
      {Ease::Flash, 0.5f, 0.5f},
      {Ease::InFlash, 1.0f / 6, 0.25f},
      {Ease::InFlash, 0.5f, 0.75f},
      {Ease::OutFlash, 1.0f / 6, 0.75f},
      {Ease::InOutFlash, 1.0f / 12, 0.125f},
  };
  // The wanted values are rounded decimals, so the tolerance has to cover that rounding as well as
  // float error.
  for (const auto& c : cases)
    EXPECT_NEAR(tw::Evaluate(c.ease, c.t), c.want, 2e-5f) << tw::easeName(c.ease) << " at " << c.t;
  // Eases that overshoot on the way must still begin at 0 and end at 1, or a tween would miss its
  // target. Every integer below kEaseCount has to convert, since the result is dereferenced
  // without a check.
  for (int i = 0; i < tw::kEaseCount; ++i) {
    Ease e = *tw::easeFromInt(i);
    EXPECT_NEAR(tw::Evaluate(e, 0), 0, 1e-6f) << tw::easeName(e);
    EXPECT_NEAR(tw::Evaluate(e, 1), 1, 1e-6f) << tw::easeName(e);
  }
  // Integers outside the range give an empty result. The table above uses 36 different eases, so
  // 36 is one past the last when they count from 0.
  EXPECT_FALSE(tw::easeFromInt(-1));
  EXPECT_FALSE(tw::easeFromInt(36));
  EXPECT_STREQ(tw::easeName(Ease::InOutFlash), "InOutFlash");
}

// Member order matters: the engine is built before the object is created, and go before t, which
// is read from it. The member named engine does not hide the namespace in front of "::", where
// lookup considers only namespaces and types.
class TweenPlay : public ::testing::Test {
 protected:
  TweenPlay() : go(engine::GameObject::Create("mover")), t(go->transform()) {}
  tw::TweenManager& tweens() { return tw::TweenManager::of(engine); }
  // Passes the same time as scaled and unscaled, as if the time scale were 1. A test that needs
  // them to differ calls Update itself.
  void step(float dt) { tweens().Update(dt, dt); }

  engine::Engine engine;
  engine::GameObject* go;
  engine::Transform* t;
};

// Guards against the frame loop not driving tweens, or a tween reading its start before it starts.
TEST_F(TweenPlay, FrameLoopDrivesMoveFromItsStart) {
  engine.setHeadlessStep(0.25);
  auto tween = tw::Move(t, {10, 0, 0}, 1.0f);
  tween->SetEase(Ease::Linear);
  t->setPosition({2, 0, 0});  // before the first step: this is the start
  // A quarter of the way from 2 to 10 is 2 + 8 * 0.25 = 4. Had the start been read when the tween
  // was created, the old position would count instead.
  engine.step();
  expectNear(t->position(), {4, 0, 0});
  engine.step();
  engine.step();
  engine.step();
  expectNear(t->position(), {10, 0, 0});
  EXPECT_FALSE(tween->active());
  EXPECT_EQ(tweens().playingCount(), 0);
}

// Guards against the delay, loops and yoyo being counted wrongly.
TEST_F(TweenPlay, DelayLoopsAndYoyo) {
  auto delayed = tw::LocalMove(t, {8, 0, 0}, 1.0f);
  delayed->SetEase(Ease::Linear).SetDelay(0.5f);
  step(0.25f);
  EXPECT_FALSE(delayed->started());
  expectNear(t->localPosition(), {0, 0, 0});
  step(0.5f);  // 0.25 of delay left, then 0.25 played
  // The elapsed time leaves out the delay: 0.75 s have passed but 0.25 s were played, which gives
  // 8 * 0.25 = 2.
  EXPECT_TRUE(delayed->started());
  EXPECT_NEAR(delayed->elapsed(), 0.25f, 1e-6f);
  expectNear(t->localPosition(), {2, 0, 0});
  delayed->Kill();

  float value = 0;
  auto yoyo = tw::To([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f);
  yoyo->SetEase(Ease::Linear).SetLoops(3, tw::LoopType::Yoyo);
  int completes = 0;
  yoyo->OnComplete([&] { ++completes; });
  // The running times are 0.5, 1.5, 1.75, 2.25 and 3.25 s. The second loop runs back from 10, so
  // 1.5 s gives 5 and 1.75 s gives 2.5; the third runs forward again. The last step overshoots the
  // 3 s total and must stop at 10, completing once.
  struct Step {
    float dt, want;
  } steps[] = {{0.5f, 5}, {1.0f, 5}, {0.25f, 2.5f}, {0.5f, 2.5f}, {1.0f, 10}};
  for (const auto& s : steps) {
    step(s.dt);
    EXPECT_NEAR(value, s.want, 1e-4f) << yoyo->elapsed();
  }
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(yoyo->active());

  // The yoyo tween left the value at 10. It is reset before the first step because the getter
  // supplies the start of the next tween.
  value = 0;
  auto forever = tw::To([&] { return value; }, [&](float v) { value = v; }, 4.0f, 1.0f);
  forever->SetEase(Ease::Linear).SetLoops(-1);
  for (int i = 0; i < 10; ++i) step(0.75f);
  EXPECT_TRUE(forever->active());
  EXPECT_NEAR(value, 2.0f, 1e-3f);  // 7.5 s: half way through the eighth loop
  EXPECT_EQ(forever->completedLoops(), 7);
}

// Guards against callbacks running in the wrong order, twice, or after a kill without completing.
TEST_F(TweenPlay, CallbacksAndKills) {
  std::vector<std::string> log;
  auto a = tw::Move(t, {3, 0, 0}, 0.5f);
  a->OnUpdate([&] { log.push_back("update"); }).OnComplete([&] { log.push_back("complete"); });
  step(0.25f);
  step(0.25f);
  // The tween finished on the second step, so this one must add nothing to the log.
  step(0.25f);
  EXPECT_EQ(log, (std::vector<std::string>{"update", "update", "complete"}));

  log.clear();
  auto b = tw::Move(t, {5, 0, 0}, 1.0f);
  b->OnComplete([&] { log.push_back("b"); });
  auto c = tw::Scale(t, {2, 2, 2}, 1.0f);
  c->OnComplete([&] { log.push_back("c"); });
  float v = 0;
  // Made from a getter and setter alone, so killing by transform must pass it by.
  auto untargeted = tw::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
  step(0.1f);
  EXPECT_TRUE(tweens().IsTweening(t));
  EXPECT_EQ(tweens().Kill(t, false), 2);  // both tweens of the transform, no callbacks
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(tweens().IsTweening(t));
  EXPECT_TRUE(untargeted->active());

  auto d = tw::Move(t, {7, 0, 0}, 1.0f);
  d->OnComplete([&] { log.push_back("d"); });
  d->SetDelay(5.0f);
  EXPECT_EQ(tweens().Kill(t, true), 1);  // jumps to the end and completes, even before its start
  expectNear(t->position(), {7, 0, 0});
  EXPECT_EQ(log, std::vector<std::string>{"d"});
  // The tween has already completed, so completing it again must not call back a second time.
  d->Kill(true);
  EXPECT_EQ(log, std::vector<std::string>{"d"});

  // Only the getter and setter tween is left by now, and completing it puts its value at the end.
  EXPECT_EQ(tweens().KillAll(true), 1);
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_EQ(tweens().playingCount(), 0);
}

// Guards against a tween touching a destroyed object, or one failing callback stopping the others.
TEST_F(TweenPlay, DestroyedTargetAndFailingCallback) {
  auto onGone = tw::Rotate(t, {0, 90, 0}, 1.0f);
  bool completed = false;
  onGone->OnComplete([&] { completed = true; });
  engine::Object::DestroyImmediate(go);
  // Longer than the whole duration, so the tween would have completed had its target still been
  // there.
  step(2.0f);
  EXPECT_FALSE(onGone->active());
  EXPECT_FALSE(completed);

  auto* other = engine::GameObject::Create("other");
  auto bad = tw::LocalRotate(other->transform(), {0, 90, 0}, 1.0f);
  bad->SetEase(Ease::Linear);
  bad->OnUpdate([] { throw std::runtime_error("boom"); });
  engine::Color color;
  auto good = tw::To([&] { return color; }, [&](engine::Color c) { color = c; }, engine::Color{1, 0, 0, 0}, 1.0f);
  good->SetEase(Ease::Linear);
  coretest::QuietLog quiet;
  // The throwing tween was made first, yet the color tween must still advance in the same update.
  // Red goes from 0 to 1 and alpha from 1 to 0, so both are 0.5 half way. The other object has
  // turned 45 degrees because the value is applied before the update callback throws.
  step(0.5f);
  EXPECT_FALSE(bad->active());
  EXPECT_NEAR(color.r, 0.5f, 1e-5f);
  EXPECT_NEAR(color.a, 0.5f, 1e-5f);
  expectNear(other->transform()->localEulerAngles(), {0, 45, 0}, 1e-2f);
}

// Guards against a tween of no duration never completing, and against unscaled tweens following the time scale.
TEST_F(TweenPlay, ZeroDurationAndUnscaledTime) {
  std::vector<std::string> log;
  auto now = tw::Move(t, {1, 2, 3}, 0.0f);
  now->OnUpdate([&] { log.push_back("update"); }).OnComplete([&] { log.push_back("complete"); });
  // No time passes at all, yet one update must apply the end value and run both callbacks in
  // order.
  tweens().Update(0.0f, 0.0f);
  expectNear(t->position(), {1, 2, 3});
  EXPECT_EQ(log, (std::vector<std::string>{"update", "complete"}));

  float scaled = 0, unscaled = 0;
  // The returned handles are dropped at once, so the manager alone has to keep these tweens
  // playing.
  tw::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear);
  tw::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear).SetUpdate(true);
  tweens().Update(0.0f, 0.5f);  // time scale 0
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_NEAR(unscaled, 0.5f, 1e-6f);
}

}  // namespace
