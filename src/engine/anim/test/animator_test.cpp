#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/assets/BundleError.h"

namespace {

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorOverrideController;
using engine::PlayableDirector;
using ::testing::HasSubstr;

// Records what the state machine tells a state's behaviours.
std::vector<std::string> heard;

struct Recorder : engine::StateMachineBehaviour {
  int tag = 0;
  void OnStateEnter(Animator&, const std::string& s) override { heard.push_back("enter " + s); }
  void OnStateExit(Animator& a, const std::string& s) override {
    heard.push_back("exit " + s);
    // As a reset-to-idle behaviour: leaving while "State" is `tag` puts it back to 1.
    if (tag && a.GetInteger("State") == tag) a.SetInteger("State", 1);
  }
};

const char* kController = R"({
  "parameters": {"State": 1},
  "defaultState": "idle",
  "states": [
    {"name": "idle", "clip": {"$asset": "Clips/idle"}},
    {"name": "attack", "clip": {"$asset": "Clips/attack"}, "behaviours": [{"type": "Recorder", "tag": 3001}]},
    {"name": "die", "speed": 2}
  ],
  "transitions": [
    {"from": "idle", "to": "attack", "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3001}]},
    {"from": "attack", "to": "idle", "exitTime": 1},
    {"from": "any", "to": "die", "conditions": [{"parameter": "State", "mode": "Less", "threshold": 0}]}
  ]
})";

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest()
      : controller(AnimatorController::parse("unit.controller", kController, "unit.controller.json")),
        idle("idle"),
        attack("attack") {
    heard.clear();
    engine::StateMachineBehaviour::Register("Recorder", [](const engine::BehaviourDesc& d) {
      auto r = std::make_unique<Recorder>();
      r->tag = d.ints.count("tag") ? d.ints.at("tag") : 0;
      return r;
    });
    idle.length = 1;
    attack.length = 0.5f;
    attack.AddEvent({0.25f, "AnimationEvent", "hit", 0, 0});
    obj = engine::GameObject::Create("unit");
    anim = obj->AddComponent<Animator>();
    anim->setRuntimeAnimatorController(&controller);
  }
  ~AnimatorTest() override { engine::StateMachineBehaviour::Register("Recorder", nullptr); }

  engine::Engine eng;
  AnimatorController controller;
  AnimationClip idle, attack;
  engine::GameObject* obj;
  Animator* anim;
};

// Guards against the default state or parameter defaults not taking effect, a transition that ignores its
// condition, a state-exit behaviour not hearing the exit, or an exit-time transition firing early.
TEST_F(AnimatorTest, TransitionsOnIntegersAndExitBehaviours) {
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(anim->GetInteger("State"), 1);
  anim->Advance(0.1f);
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_TRUE(anim->SetInteger("State", 3001));
  EXPECT_FALSE(anim->SetInteger("Missing", 1));
  anim->Advance(0.1f);
  EXPECT_EQ(anim->currentState(), "attack");
  EXPECT_EQ(heard, (std::vector<std::string>{"enter attack"}));
  // The clip's length is not known without the loaded clip: the exit time never comes.
  anim->Advance(5.0f);
  EXPECT_EQ(anim->currentState(), "attack");
  // Any-state transitions go first; the behaviour resets "State" only when it still is its value.
  anim->SetInteger("State", -1);
  anim->Advance(0.1f);
  EXPECT_EQ(anim->currentState(), "die");
  EXPECT_EQ(anim->GetInteger("State"), -1);
  EXPECT_EQ(heard.back(), "exit attack");
  // No transition from any state back into the state it is in.
  anim->Advance(0.1f);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(anim->Play("attack"));
  EXPECT_FALSE(anim->Play("fly"));
  anim->SetInteger("State", 3001);
  ASSERT_TRUE(anim->Play("idle"));
  EXPECT_EQ(anim->GetInteger("State"), 1);
}

// Guards against clips that never play from a loaded controller, a one-shot state that never leaves at its
// exit time, or clip events not reaching the object's components.
TEST_F(AnimatorTest, ExitTimeAndClipEventsWithLoadedClips) {
  struct Listener : engine::Cloneable<Listener> {
    std::vector<std::string> got;
    bool OnMessage(const std::string& m, const std::string& t) override {
      got.push_back(m + ":" + t);
      return true;
    }
  };
  auto* listener = obj->AddComponent<Listener>();
  // Stand-ins for the loaded clips: an override resolves names the base finds nothing for.
  struct Loaded : engine::RuntimeAnimatorController {
    AnimatorController* base_;
    AnimationClip *idle_, *attack_;
    Loaded(AnimatorController* b, AnimationClip* i, AnimationClip* a)
        : RuntimeAnimatorController("loaded"), base_(b), idle_(i), attack_(a) {}
    std::vector<AnimationClip*> animationClips() const override { return {idle_, attack_}; }
    const AnimatorController* base() const override { return base_; }
    AnimationClip* clipOf(const engine::AnimatorStateDesc& s) const override {
      return s.name == "idle" ? idle_ : s.name == "attack" ? attack_ : nullptr;
    }
  } loaded(&controller, &idle, &attack);
  anim->setRuntimeAnimatorController(&loaded);
  anim->SetInteger("State", 3001);
  anim->Advance(0.0f);
  ASSERT_EQ(anim->currentState(), "attack");
  anim->Advance(0.2f);
  EXPECT_TRUE(listener->got.empty());
  anim->Advance(0.1f);
  EXPECT_EQ(listener->got, (std::vector<std::string>{"AnimationEvent:hit"}));
  anim->Advance(0.1f);
  EXPECT_EQ(anim->currentState(), "attack");
  anim->Advance(0.15f);
  EXPECT_EQ(anim->currentState(), "idle");
  // The behaviour put "State" back on leaving, so idle stays.
  EXPECT_EQ(anim->GetInteger("State"), 1);
  anim->Advance(0.5f);
  EXPECT_EQ(anim->currentState(), "idle");
}

// Guards against an override that changes the wrapped controller, or that loses the names it replaces.
TEST_F(AnimatorTest, OverrideControllerReplacesByClipName) {
  AnimationClip hold("hold");
  struct Loaded : AnimatorController {
    AnimationClip *idle_, *attack_;
    Loaded(const AnimatorController& c, AnimationClip* i, AnimationClip* a)
        : AnimatorController(c), idle_(i), attack_(a) {}
    AnimationClip* clipOf(const engine::AnimatorStateDesc& s) const override {
      return s.name == "idle" ? idle_ : s.name == "attack" ? attack_ : nullptr;
    }
  } loaded(controller, &idle, &attack);
  anim->setRuntimeAnimatorController(&loaded);
  auto* o = anim->installOverride(std::make_unique<AnimatorOverrideController>(&loaded));
  EXPECT_EQ(anim->runtimeAnimatorController(), o);
  EXPECT_EQ(o->base(), &loaded);
  o->SetOverride("attack", &hold);
  EXPECT_EQ(o->animationClips(), (std::vector<AnimationClip*>{&idle, &hold}));
  EXPECT_EQ(loaded.animationClips(), (std::vector<AnimationClip*>{&idle, &attack}));
  EXPECT_EQ(o->GetOverride("attack"), &hold);
  EXPECT_EQ(o->GetOverride("idle"), nullptr);
  // The state and parameters go on under the override.
  EXPECT_EQ(anim->currentState(), "idle");
  anim->SetInteger("State", 3001);
  anim->Advance(0.1f);
  EXPECT_EQ(anim->currentState(), "attack");
}

// Guards against malformed controllers loading (a transition to nowhere, an unknown parameter, a bad mode).
TEST(AnimatorControllerParse, RejectsMalformedControllers) {
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"[]", "must be a JSON object"},
      {R"({"states": [{"name": "a"}, {"name": "a"}]})", "named twice"},
      {R"({"states": [{"name": "a", "clip": "idle"}]})", "\"clip\" must be {\"$asset\": path}"},
      {R"({"states": [{"name": "a"}], "defaultState": "b"})", "default state \"b\""},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "b", "exitTime": 1}]})", "no state \"b\""},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "a",
          "conditions": [{"parameter": "S", "mode": "Equals", "threshold": 1}]}]})",
       "no parameter \"S\""},
      {R"({"parameters": {"S": 0}, "states": [{"name": "a"}], "transitions": [{"from": "a", "to": "a",
          "conditions": [{"parameter": "S", "mode": "About", "threshold": 1}]}]})",
       "unknown condition mode"},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "a"}]})", "needs conditions"},
      {R"({"parameters": {"S": 1.5}})", "must be an integer"},
      {R"({"states": [{"name": "a", "behaviours": [{"type": "X", "state": "one"}]}]})", "must be an integer"},
  };
  for (const auto& c : cases) {
    try {
      AnimatorController::parse("c", c.json, "c.controller.json");
      ADD_FAILURE() << "loaded: " << c.json;
    } catch (const engine::BundleError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.json;
      EXPECT_THAT(e.what(), HasSubstr("c.controller.json"));
    }
  }
}

// Guards against the director's played, paused and stopped events not firing, firing twice, or a stop at the
// end being missed.
TEST(PlayableDirectorTest, PlayedPausedStoppedEvents) {
  engine::Engine eng;
  auto* obj = engine::GameObject::Create("timeline");
  auto* d = obj->AddComponent<PlayableDirector>();
  d->playOnAwake = false;
  d->duration = 0.5f;
  std::vector<std::string> got;
  d->played.push_back([&](PlayableDirector*) { got.push_back("played"); });
  d->paused.push_back([&](PlayableDirector*) { got.push_back("paused"); });
  d->stopped.push_back([&](PlayableDirector* p) { got.push_back(p == d ? "stopped" : "stopped by another"); });
  eng.step();
  EXPECT_TRUE(got.empty());
  d->Play();
  d->Pause();
  d->Pause();
  EXPECT_EQ(d->state(), engine::PlayState::Paused);
  d->Resume();
  for (int i = 0; i < 30; ++i) eng.step();
  EXPECT_EQ(got, (std::vector<std::string>{"played", "paused", "played", "stopped"}));
  EXPECT_EQ(d->time, 0.0);
  d->Stop();
  EXPECT_EQ(got.size(), 4u);
  d->extrapolationMode = engine::DirectorWrapMode::Loop;
  d->Play();
  for (int i = 0; i < 30; ++i) eng.step();
  EXPECT_EQ(d->state(), engine::PlayState::Playing);
  EXPECT_LT(d->time, 0.5);
}

}  // namespace
