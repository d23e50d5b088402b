#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/BundleError.h"

namespace {

using engine::Animation;
using engine::AnimationClip;
using engine::WrapMode;

// A clip of length 1 that moves its object from x 0 to x 1 (or the named child).
AnimationClip* Slide(const std::string& name, const std::string& path = "") {
  static std::vector<std::unique_ptr<AnimationClip>> keep;
  auto clip = std::make_unique<AnimationClip>(
      AnimationClip::parse(name,
                           R"({"length": 1, "curves": [{"path": ")" + path +
                               R"(", "property": "position", "keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}]})",
                           "test"));
  return keep.emplace_back(std::move(clip)).get();
}

class AnimationTest : public ::testing::Test {
 protected:
  AnimationTest() {
    obj = engine::GameObject::Create("unit");
    anim = obj->AddComponent<Animation>();
    anim->AddClip(Slide("walk"));
    anim->AddClip(Slide("run"));
  }
  float x() const { return obj->transform()->localPosition().x; }

  engine::Engine eng;
  engine::GameObject* obj;
  Animation* anim;
};

// Guards: wrap modes showing the wrong clip time past the end, or Once not stopping.
TEST_F(AnimationTest, WrapModesPlaceTheClipTime) {
  struct Case {
    WrapMode mode;
    float time, wantX;
    bool playing;
  } cases[] = {
      {WrapMode::Loop, 1.25f, 0.25f, true},        {WrapMode::PingPong, 1.25f, 0.75f, true},
      {WrapMode::ClampForever, 1.25f, 1.0f, true}, {WrapMode::Once, 1.25f, 1.0f, false},
      {WrapMode::Default, 1.25f, 1.0f, false},  // neither state, component nor clip: Once
      {WrapMode::Loop, 0.5f, 0.5f, true},
  };
  for (const auto& c : cases) {
    anim->Stop();
    anim->GetState("walk")->wrapMode = c.mode;
    ASSERT_TRUE(anim->Play("walk"));
    anim->Advance(c.time);
    EXPECT_NEAR(x(), c.wantX, 1e-5f) << static_cast<int>(c.mode);
    EXPECT_EQ(anim->IsPlaying("walk"), c.playing) << static_cast<int>(c.mode);
  }
}

// Guards: speed, time and normalized time drifting apart, or Sample advancing the clip.
TEST_F(AnimationTest, SpeedTimeAndNormalizedTime) {
  auto* s = anim->GetState("walk");
  s->speed = 0.5f;
  s->wrapMode = WrapMode::Loop;
  anim->Play("walk");
  anim->Advance(0.5f);
  EXPECT_FLOAT_EQ(s->time, 0.25f);
  EXPECT_FLOAT_EQ(s->normalizedTime(), 0.25f);
  s->setNormalizedTime(0.75f);
  anim->Sample();
  anim->Sample();
  EXPECT_NEAR(x(), 0.75f, 1e-5f);
  EXPECT_FLOAT_EQ(s->time, 0.75f);
}

// Guards: Play leaving other clips playing, rewinding a playing clip, or accepting a clip
// the component lacks.
TEST_F(AnimationTest, PlayStopsTheOthersAndKeepsItsOwnTime) {
  anim->GetState("walk")->wrapMode = WrapMode::Loop;
  anim->Play("walk");
  anim->Advance(0.4f);
  anim->Play("walk");
  EXPECT_FLOAT_EQ(anim->GetState("walk")->time, 0.4f);
  EXPECT_TRUE(anim->Play("run"));
  EXPECT_FALSE(anim->IsPlaying("walk"));
  EXPECT_FLOAT_EQ(anim->GetState("walk")->time, 0.0f);
  EXPECT_TRUE(anim->IsPlaying("run"));
  EXPECT_FALSE(anim->Play("fly"));
  EXPECT_TRUE(anim->IsPlaying("run"));
  anim->Stop();
  EXPECT_FALSE(anim->isPlaying());
}

// Guards: a cross-fade jumping instead of blending, or the faded-out clip playing on.
TEST_F(AnimationTest, CrossFadeBlendsThenStopsTheOld) {
  auto* stay = new AnimationClip(AnimationClip::parse(
      "stay", R"({"length": 1, "wrapMode": "Loop", "curves": [{"property": "position", "keys": [[0, 4, 0, 0]]}]})",
      "t"));
  anim->AddClip(stay);
  anim->GetState("walk")->wrapMode = WrapMode::Loop;
  anim->Play("walk");
  anim->Advance(0.0f);
  ASSERT_TRUE(anim->CrossFade("stay", 1.0f));
  anim->Advance(0.5f);  // walk at 0.5 (x 0.5), stay at x 4, half and half
  EXPECT_NEAR(x(), 2.25f, 1e-4f);
  anim->Advance(0.5f);
  EXPECT_FALSE(anim->IsPlaying("walk"));
  EXPECT_TRUE(anim->IsPlaying("stay"));
  EXPECT_NEAR(x(), 4.0f, 1e-4f);
  delete stay;
}

// Guards: the frame loop not advancing playing animations, curves with paths missing their
// child, or a playing clip started automatically overriding the caller's choice.
TEST_F(AnimationTest, FramesAdvanceThroughTheAnimationStep) {
  auto* arm = Slide("swing", "Arm");
  auto* second = engine::GameObject::Create("second");
  auto* child = engine::GameObject::Create("Arm");
  child->transform()->SetParent(second->transform(), false);
  auto* a2 = second->AddComponent<Animation>();
  a2->clip = arm;
  a2->AddClip(arm);
  auto* third = engine::GameObject::Create("third");
  auto* a3 = third->AddComponent<Animation>();
  a3->AddClip(Slide("walk"));
  a3->clip = a3->GetState("walk")->clip();
  EXPECT_FALSE(a3->isPlaying());  // added before it had a default clip
  a2->GetState("swing")->speed = 2.0f;
  a2->Play();
  for (int i = 0; i < 3; ++i) eng.step();
  EXPECT_NEAR(a2->GetState("swing")->time, 0.2f, 1e-4f);
  EXPECT_NEAR(child->transform()->localPosition().x, 0.2f, 1e-4f);
  second->SetActive(false);
  eng.step();
  EXPECT_NEAR(a2->GetState("swing")->time, 0.2f, 1e-4f);
}

// Guards: malformed curves loading as silent garbage instead of a clear bundle error.
TEST(AnimationClipCurves, MalformedCurvesAreRefused) {
  const char* bad[] = {
      R"({"curves": {}})",
      R"({"curves": [{"keys": [[0, 0, 0, 0]]}]})",
      R"({"curves": [{"property": "colour", "keys": [[0, 0, 0, 0]]}]})",
      R"({"curves": [{"property": "scale", "keys": []}]})",
      R"({"curves": [{"property": "scale", "keys": [[0, 0, 0]]}]})",
      R"({"curves": [{"property": "scale", "keys": [[1, 0, 0, 0], [0, 0, 0, 0]]}]})",
      R"({"curves": [{"property": "scale", "path": 3, "keys": [[0, 0, 0, 0]]}]})",
      R"({"curves": [{"property": "scale", "keys": [[0, "a", 0, 0]]}]})",
  };
  for (const char* json : bad) EXPECT_THROW(AnimationClip::parse("c", json, "f.ab"), engine::BundleError) << json;
  auto ok =
      AnimationClip::parse("c", R"({"curves": [{"property": "euler", "keys": [[0, 0, 90, 0], [2, 0, 180, 0]]}]})", "f");
  ASSERT_EQ(ok.curves.size(), 1u);
  EXPECT_FLOAT_EQ(ok.curves[0].Evaluate(1.0f).y, 135.0f);
  EXPECT_FLOAT_EQ(ok.curves[0].Evaluate(-1.0f).y, 90.0f);
  EXPECT_FLOAT_EQ(ok.curves[0].Evaluate(5.0f).y, 180.0f);
}

}  // namespace

namespace {

// Keeps the messages its object gets.
class Listener : public engine::Cloneable<Listener> {
 public:
  std::vector<std::string> heard;
  bool OnMessage(const std::string& method, const std::string& text) override {
    heard.push_back(method + ":" + text);
    return true;
  }
};

// Guards against the clip-list component dropping its clips' events, firing one twice, or skipping the loops a long
// frame jumps over: an event at 0.2 s of a 1 s loop fires at 0.2, 1.2, 2.2, each once, in order.
TEST_F(AnimationTest, ClipEventsFireOncePerLoopAndCatchUp) {
  AnimationClip* c = Slide("step");
  c->events.clear();
  c->AddEvent({0.2f, "Foot", "left", 0, 0});
  c->AddEvent({0.7f, "Foot", "right", 0, 0});
  anim->AddClip(c);
  auto* l = obj->AddComponent<Listener>();
  struct Case {
    WrapMode mode;
    std::vector<float> steps;
    std::vector<std::string> want;
  } cases[] = {
      {WrapMode::Loop, {0.1f, 0.1f, 0.5f, 0.5f}, {"Foot:left", "Foot:right", "Foot:left"}},  // 0.2 at the edge once
      {WrapMode::Loop, {2.5f}, {"Foot:left", "Foot:right", "Foot:left", "Foot:right", "Foot:left"}},  // catching up
      {WrapMode::Once, {3.0f}, {"Foot:left", "Foot:right"}},                                      // then it stops
      {WrapMode::PingPong, {1.5f}, {"Foot:left", "Foot:right", "Foot:right"}},                    // 0.7 on the way back
  };
  for (const auto& cs : cases) {
    anim->Stop();
    l->heard.clear();
    anim->GetState("step")->wrapMode = cs.mode;
    ASSERT_TRUE(anim->Play("step"));
    for (float dt : cs.steps) anim->Advance(dt);
    EXPECT_EQ(l->heard, cs.want) << static_cast<int>(cs.mode);
  }
}

}  // namespace
