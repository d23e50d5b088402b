#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/assets/AnimationClip.h"

namespace {

using engine::AnimationClip;
using engine::SkeletonAnimation;
using engine::SkeletonTrackEntry;

// A clip of the given length moving the child "Bone" along x from `from` to `to`.
AnimationClip* Move(const std::string& name, float length, float from, float to) {
  static std::vector<std::unique_ptr<AnimationClip>> keep;
  const std::string l = std::to_string(length);
  auto clip = std::make_unique<AnimationClip>(AnimationClip::parse(
      name,
      R"({"length": )" + l + R"(, "curves": [{"path": "Bone", "property": "position", "keys": [[0, )" +
          std::to_string(from) + ", 0, 0], [" + l + ", " + std::to_string(to) + ", 0, 0]]}]}",
      "test"));
  return keep.emplace_back(std::move(clip)).get();
}

class SkeletonAnimationTest : public ::testing::Test {
 protected:
  SkeletonAnimationTest() {
    obj = engine::GameObject::Create("figure");
    bone = engine::GameObject::Create("Bone");
    bone->transform()->SetParent(obj->transform());
    anim = obj->AddComponent<SkeletonAnimation>();
    AnimationClip* walk = Move("walk", 1, 0, 1);
    walk->events.clear();
    walk->AddEvent({0.5f, "Step", "left", 0.25f, 7});
    anim->AddClip(walk);
    anim->AddClip(Move("hold", 1, 10, 10));
    state = anim->AnimationState();
    state->Start = [this](SkeletonTrackEntry* e) { heard.push_back("start " + e->AnimationName()); };
    state->End = [this](SkeletonTrackEntry* e) { heard.push_back("end " + e->AnimationName()); };
    state->Complete = [this](SkeletonTrackEntry* e) { heard.push_back("complete " + e->AnimationName()); };
    state->Event = [this](SkeletonTrackEntry*, engine::SkeletonEvent ev) {
      heard.push_back("event " + ev.Name + " " + std::to_string(ev.Int) + " " + ev.String);
    };
    logId = engine::Log::subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
      if (type != engine::LogType::Log) errors.push_back(text);
    });
  }
  ~SkeletonAnimationTest() override { engine::Log::unsubscribe(logId); }
  float x() const { return bone->transform()->localPosition().x; }

  engine::Engine eng;
  engine::GameObject* obj;
  engine::GameObject* bone;
  SkeletonAnimation* anim;
  engine::SkeletonAnimationState* state;
  std::vector<std::string> heard, errors;
  int logId = 0;
};

// Guards against listeners missing or doubling Start, the clip's events and Complete, also over a long frame.
TEST_F(SkeletonAnimationTest, ListenersHearStartEventsAndEachLoopsComplete) {
  ASSERT_NE(state->SetAnimation(0, "walk", true), nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"start walk"}));
  struct Case {
    float dt;
    std::vector<std::string> want;
  } cases[] = {
      {0.6f, {"event Step 7 left"}},
      {0.6f, {"complete walk"}},
      {2.0f, {"event Step 7 left", "complete walk", "event Step 7 left", "complete walk"}},  // 1.5, 2, 2.5, 3
  };
  for (const auto& c : cases) {
    heard.clear();
    anim->Advance(c.dt);
    EXPECT_EQ(heard, c.want) << c.dt;
  }
  EXPECT_NEAR(x(), 0.2f, 1e-4f);  // 3.2 s into a 1 s loop
  EXPECT_EQ(anim->AnimationName(), "walk");
  // Once, a clip completes once and holds its last pose.
  heard.clear();
  state->SetAnimation(0, "walk", false);
  anim->Advance(1.5f);
  anim->Advance(1.0f);
  EXPECT_EQ(heard, (std::vector<std::string>{"end walk", "start walk", "event Step 7 left", "complete walk"}));
  EXPECT_NEAR(x(), 1.0f, 1e-5f);
}

// Guards against a change jumping instead of cross-fading, or the faded-out entry lingering: weights follow the mix.
TEST_F(SkeletonAnimationTest, AChangeCrossFadesOverItsMix) {
  state->SetMix("walk", "hold", 0.5f);
  EXPECT_FLOAT_EQ(state->GetMix("walk", "hold"), 0.5f);
  EXPECT_FLOAT_EQ(state->GetMix("hold", "walk"), 0.0f);  // the default mix
  state->SetAnimation(0, "walk", true);
  anim->Advance(0.25f);
  EXPECT_NEAR(x(), 0.25f, 1e-5f);
  heard.clear();
  SkeletonTrackEntry* hold = state->SetAnimation(0, "hold", true);
  ASSERT_NE(hold, nullptr);
  EXPECT_FLOAT_EQ(hold->MixDuration, 0.5f);
  EXPECT_EQ(heard, (std::vector<std::string>{"start hold"}));  // walk ends only when faded out
  anim->Advance(0.25f);
  EXPECT_NEAR(x(), 0.5f * 0.5f + 0.5f * 10.0f, 1e-4f);  // walk at 0.5 and hold, half and half
  anim->Advance(0.25f);
  EXPECT_NEAR(x(), 10.0f, 1e-4f);
  EXPECT_EQ(heard, (std::vector<std::string>{"start hold", "end walk"}));
  // The default mix applies to pairs without their own.
  state->DefaultMix = 1.0f;
  EXPECT_FLOAT_EQ(state->SetAnimation(0, "walk", true)->MixDuration, 1.0f);
}

// Guards against queued clips starting at the wrong time, and bad names or tracks changing anything.
TEST_F(SkeletonAnimationTest, QueuedClipsFollowAndBadCallsChangeNothing) {
  state->SetAnimation(0, "walk", false);
  SkeletonTrackEntry* next = state->AddAnimation(0, "hold", false, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_FLOAT_EQ(next->Delay, 1.0f);  // when walk ends
  EXPECT_FLOAT_EQ(state->AddAnimation(0, "walk", true, 0.3f)->Delay, 0.3f);
  heard.clear();
  anim->Advance(1.2f);
  EXPECT_EQ(heard, (std::vector<std::string>{"event Step 7 left", "complete walk", "end walk", "start hold"}));
  ASSERT_NE(state->GetCurrent(0), nullptr);
  EXPECT_EQ(state->GetCurrent(0)->AnimationName(), "hold");
  EXPECT_NEAR(state->GetCurrent(0)->TrackTime, 0.2f, 1e-5f);
  anim->Advance(0.2f);  // 0.4 into hold: the walk queued 0.3 after it starts
  EXPECT_EQ(anim->AnimationName(), "walk");

  heard.clear();
  errors.clear();
  struct Case {
    int track;
    const char* name;
    const char* error;
  } cases[] = {{0, "fly", "no animation \"fly\" (it has: walk, hold)"}, {-1, "walk", "track -1"}, {64, "walk", "track 64"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(state->SetAnimation(c.track, c.name, true), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
  EXPECT_EQ(state->AddAnimation(0, "fly", true, 0), nullptr);
  EXPECT_EQ(anim->AnimationName(), "walk");
  EXPECT_TRUE(heard.empty());
  state->ClearTrack(0);
  EXPECT_EQ(anim->AnimationName(), "");
  EXPECT_EQ(heard, (std::vector<std::string>{"end walk"}));
}

// Guards against listeners that change the state, or destroy its object, breaking the component.
TEST_F(SkeletonAnimationTest, ListenersMayChangeTheStateOrDestroyTheObject) {
  state->Complete = [this](SkeletonTrackEntry* e) {
    heard.push_back("complete " + e->AnimationName());
    if (e->AnimationName() == "walk") state->SetAnimation(0, "hold", false);
  };
  state->SetAnimation(0, "walk", false);
  heard.clear();
  anim->Advance(1.0f);
  EXPECT_EQ(heard, (std::vector<std::string>{"event Step 7 left", "complete walk", "end walk", "start hold"}));
  EXPECT_EQ(anim->AnimationName(), "hold");
  state->Complete = [this](SkeletonTrackEntry*) { engine::Object::DestroyImmediate(obj); };
  anim->Advance(2.0f);  // must not touch the freed component
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Guards against the frame's animation step not driving it, or timeScale not scaling it.
TEST_F(SkeletonAnimationTest, FramesAdvanceItAtItsTimeScale) {
  anim->timeScale = 0.5f;
  anim->loop = true;
  anim->setAnimationName("walk");
  for (int i = 0; i < 12; ++i) eng.step();  // 12 frames of 1/30 s
  EXPECT_NEAR(x(), 0.2f, 1e-3f);
}

}  // namespace
