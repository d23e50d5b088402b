#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/InputTimeline.h"
#include "engine/anim/Animator.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "framework/anim/AnimationControllers.h"
#include "framework/anim/AnimatorEvent.h"
#include "framework/anim/AnimatorRandom.h"
#include "framework/anim/BaseAnimation.h"
#include "framework/anim/TestAnimation.h"
#include "framework/anim/test/AnimFixture.h"
#include "framework/scene/MountData.h"
#include "framework/test_support/LogCapture.h"
#include "luabind/Log.h"

namespace vastmoor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Clip lengths 1, 2, 3, 4 tell the clips apart by maxTime; the bad line stops the parse before "late".
const char* kDeerTable =
    "stand|0|1|True\n"
    "walk|1|3|True\n"
    "attack|3|6|False\n"
    "idle|6|10|True\n"
    "model_stand|0|1|True\n"
    "short|1\n"
    "broken|x|1|True\n"
    "late|0|1|True\n";

const char* kController = R"({"parameters": {"State": 1}, "states": [{"name": "idle"}]})";
const char* kNoState = R"({"parameters": {"Speed": 1}, "states": [{"name": "idle"}]})";

class SelfRunningTest : public AnimFixture {
 protected:
  SelfRunningTest() {
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
  }
  ~SelfRunningTest() override {
    luabind::setErrorLogger(nullptr);
    engine::nav::NavMesh::RemoveAllNavMeshData();
    AnimatorRandom::Seed(AnimatorRandom::kDefaultSeed);
  }
  // Enters a scene of these objects; its bundle also holds the clip table "Assets/Game/Model/deer.txt"
  // and the controllers "Assets/Game/Anim/state.controller.json" and ".../nostate.controller.json".
  void enter(const std::string& objectsJson) {
    static int n = 5000;
    const std::string id = std::to_string(++n);
    engine::BundleToc toc;
    toc.name = "scenes/" + id + ".ab";
    toc.assets.push_back({"Assets/Game/Scenes/" + id + ".scene.json", engine::AssetType::Scene, "e/0", id});
    toc.assets.push_back({"Assets/Game/Model/deer.txt", engine::AssetType::TextAsset, "e/1", {}});
    toc.assets.push_back({"Assets/Game/Anim/state.controller.json", engine::AssetType::AnimatorController, "e/2", {}});
    toc.assets.push_back(
        {"Assets/Game/Anim/nostate.controller.json", engine::AssetType::AnimatorController, "e/3", {}});
    engine::BundleWriter w(toc);
    w.addEntry("e/0", bytesOf(R"({"format": 1, "objects": )" + objectsJson + "}"));
    w.addEntry("e/1", bytesOf(kDeerTable));
    w.addEntry("e/2", bytesOf(kController));
    w.addEntry("e/3", bytesOf(kNoState));
    writeFile(toc.name, w.toBytes());
    writeManifest({{"model/anmconfig.ab", {}}, {toc.name, {}}});
    loadManifest();
    run("entered = false WorldManager.EnterWorld(" + id + ", function() entered = true end)");
    ASSERT_TRUE(stepUntil([&] { return eval<bool>("return entered"); }));
  }
  static std::string model(const std::string& name, const std::string& more, int id = 0) {
    return std::string(R"({"name": ")") + name + "\"" + (id ? ", \"id\": " + std::to_string(id) : std::string()) +
           R"(, "components": [{"type": "BaseAnimation", "fields": {"textAsset": {"$asset": "Assets/Game/Model/deer.txt"}}})" +
           more + "]}";
  }
  template <class T>
  T* find(const std::string& path) {
    auto* g = engine::GameObject::Find(path);
    return g ? g->GetComponent<T>() : nullptr;
  }
  // Scene time and clip length of every change of `a` over `frames` frames (and of one already made).
  std::vector<std::pair<float, float>> changes(BaseAnimation* a, int frames) {
    std::vector<std::pair<float, float>> out;
    if (a->maxTime != 0) out.emplace_back(-a->nowTime, a->maxTime);
    float last = a->nowTime;
    for (int i = 0; i < frames; ++i) {
      steps(1);
      if (a->nowTime != last) out.emplace_back(-a->nowTime, a->maxTime);
      last = a->nowTime;
    }
    return out;
  }
  // The lengths the drivers must pick for these seeded draws.
  static std::vector<float> draws(std::uint32_t seed, int n) {
    AnimatorRandom::Seed(seed);
    std::vector<float> d;
    for (int i = 0; i < n; ++i) d.push_back(AnimatorRandom::Value());
    AnimatorRandom::Seed(seed);
    return d;
  }
  std::vector<std::string> luaErrors;
};

// Guards against the clip key losing its prefix, a bad line dropping the lines before it or not stopping the
// parse, or an unknown clip changing the pose or the mount tables.
TEST_F(SelfRunningTest, BaseAnimationKeysByWholeNameAndLogsUnknownClips) {
  enter("[" + model("Deer", R"(, {"type": "MeshRenderer", "fields": {}}, {"type": "MountData", "fields": {}})") + "]");
  auto* a = find<BaseAnimation>("Deer");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->dic.count("model_stand"));
  EXPECT_TRUE(a->dic.count("idle"));
  EXPECT_FALSE(a->dic.count("late"));  // after the bad line
  EXPECT_FALSE(a->dic.count("short"));
  a->mountdata = find<MountData>("Deer");
  ASSERT_NE(a->mountdata.get(), nullptr);
  LogCapture log;
  a->changeAnimation("model_stand", 0.25f, false);
  EXPECT_FLOAT_EQ(a->maxTime, 1.0f);
  EXPECT_EQ(a->mountdata->nowAnimation.value_or(""), "model_stand");
  EXPECT_FLOAT_EQ(a->mountdata->time, -0.058333334f);
  EXPECT_FLOAT_EQ(a->nowTime, -sceneTime());
  steps(3);
  const float before = a->nowTime;
  a->changeAnimation("stand", 0.0f, true);  // whole names only: "stand" exists, so it plays
  EXPECT_TRUE(a->isBlend);
  a->changeAnimation("fly", 0.0f, true);
  EXPECT_TRUE(log.has("fly"));
  EXPECT_NE(a->nowTime, before);
  const float t = a->nowTime;
  a->mountdata->time = 0.5f;
  a->changeAnimation("model", 0.0f, false);
  EXPECT_EQ(a->nowTime, t);
  EXPECT_EQ(a->mountdata->time, 0.5f);  // a failed change leaves the mount tables
  ASSERT_TRUE(stepUntil([&] { return !a->isBlend; }, 20));
}

// Guards against a missing clip table or a missing BaseAnimation crashing a driver or playing something.
TEST_F(SelfRunningTest, MissingTableOrPlayerIsOneErrorLineAndNoEffect) {
  LogCapture log;
  enter(
      R"([{"name": "Bare", "components": [{"type": "BaseAnimation", "fields": {}}, {"type": "AnimationController1", "fields": {}}]},
            {"name": "Lonely", "components": [{"type": "AnimationController4", "fields": {}}]}])");
  steps(80);
  auto* a = find<BaseAnimation>("Bare");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->dic.empty());
  EXPECT_EQ(a->nowTime, 0.0f);
  EXPECT_EQ(log.count("BaseAnimation on \"Bare\": no clip table"), 1u);
  EXPECT_EQ(log.count("AnimationController4 on \"Lonely\": no BaseAnimation"), 1u);
}

// Guards against the drivers' timers running on the wrong schedule or picking clips other than the seeded
// draws say, per driver.
TEST_F(SelfRunningTest, DriversSwitchClipsByTimerAndSeededChance) {
  struct Case {
    const char* driver;
    float first, every;
    float (*pick)(float);
  };
  const Case cases[] = {
      {"AnimationController1", 0.1f, 3.0f, [](float r) { return r > 0.5f ? 1.0f : 2.0f; }},
      {"AnimationController2", 0.1f, 3.0f, [](float r) { return r > 0.7f   ? 1.0f
                                                                : r > 0.4f ? 3.0f
                                                                           : 2.0f; }},
      {"AnimationController4", 0.0f, 4.0f, [](float r) { return r > 0.5f ? 3.0f : 4.0f; }},
  };
  std::uint32_t seed = 11;
  for (const Case& c : cases) {
    const auto d = draws(++seed, 4);
    enter("[" + model("Deer", std::string(R"(, {"type": ")") + c.driver + R"(", "fields": {"isBlend": true}})") + "]");
    auto* a = find<BaseAnimation>("Deer");
    ASSERT_NE(a, nullptr) << c.driver;
    const auto got = changes(a, static_cast<int>((c.first + 3 * c.every) * 16) + 3);
    ASSERT_EQ(got.size(), 4u) << c.driver;
    // The scene starts its objects in its first frame; a timer fires in the first frame at or after its time.
    EXPECT_LE(got[0].first, c.first + 2.0f / 16) << c.driver;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (i) {
        EXPECT_NEAR(got[i].first - got[i - 1].first, c.every, 1.0f / 16 + 1e-4f) << c.driver;
      }
      EXPECT_EQ(got[i].second, c.pick(d[i])) << c.driver << " change " << i;
    }
  }
}

// Guards against a clone of a running model driving the original's clips instead of its own.
TEST_F(SelfRunningTest, ACloneDrivesItsOwnModel) {
  enter("[" + model("Deer", R"(, {"type": "AnimationController1", "fields": {"isBlend": true}})") + "]");
  auto* original = find<BaseAnimation>("Deer");
  ASSERT_NE(original, nullptr);
  steps(4);
  engine::GameObject* copy = engine::GameObject::Instantiate(*original->gameObject());
  ASSERT_NE(copy, nullptr);
  auto* mine = copy->GetComponent<BaseAnimation>();
  auto* driver = copy->GetComponent<AnimationController1>();
  ASSERT_TRUE(mine && driver);
  EXPECT_TRUE(driver->isBlend);
  const float before = original->nowTime;
  steps(4);
  EXPECT_EQ(driver->animation.get(), mine);
  EXPECT_NE(mine->maxTime, 0.0f);
  EXPECT_EQ(original->nowTime, before);
  EXPECT_FALSE(mine->dic.empty());
}

// Guards against AnimationController's start ignoring its two draws (clip, then offset) and
// AnimationController4 not switching every listed model together.
TEST_F(SelfRunningTest, StartDrawAndListedModelsFollowTheSeed) {
  const auto d = draws(3, 2);
  enter("[" +
        model("One", R"(, {"type": "AnimationController", "fields": {}}, {"type": "MeshRenderer", "fields": {}})") +
        "]");
  auto* a = find<BaseAnimation>("One");
  ASSERT_NE(a, nullptr);
  steps(2);
  EXPECT_EQ(a->maxTime, d[0] > 0.5f ? 1.0f : 2.0f);
  EXPECT_FLOAT_EQ(a->render->propertyBlock()->GetFloat(engine::render::PropertyToID("_AnimOff")), a->nowTime + d[1]);

  const auto e = draws(4, 3);
  enter(
      "[" + model("A", "", 1) + "," + model("B", "", 2) +
      R"(, {"name": "Herd", "components": [{"type": "AnimationController4", "fields": {"animation": [{"$ref": 1}, {"$ref": 2}]}}]}])");
  auto *x = find<BaseAnimation>("A"), *y = find<BaseAnimation>("B");
  ASSERT_TRUE(x && y);
  const auto gx = changes(x, 4 * 16 * 2);
  ASSERT_EQ(gx.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gx[i].second, e[i] > 0.5f ? 3.0f : 4.0f);
  EXPECT_EQ(y->maxTime, x->maxTime);
  EXPECT_EQ(y->nowTime, x->nowTime);
}

// Guards against animator-key events firing early, more than once a cycle, a running key restarting without
// override, a stopped key not restarting, or a duplicate event being accepted.
TEST_F(SelfRunningTest, AnimatorKeyEventsFireOncePerCycle) {
  AnimatorEvent e;
  std::vector<std::pair<std::string, int>> fired;
  int step = 0;
  e.addEvent(0.5f, "walk", [&](std::string k) { fired.emplace_back(k, step); });
  EXPECT_THROW(e.addEvent(1.0f, "walk", nullptr), std::invalid_argument);
  const float dt = 0.125f;  // exact in binary
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i, ++step) e.Step(dt);
  };
  e.startAnimator("walk", false);
  run(13);  // times 0.125 .. 1.625: past 0.5 at step 4 (0.625), past 1.5 at step 12 (1.625)
  EXPECT_THAT(fired, ElementsAre(std::pair<std::string, int>{"walk", 4}, std::pair<std::string, int>{"walk", 12}));
  e.startAnimator("walk", false);  // running: nothing
  EXPECT_EQ(e.animatorTimeDic["walk"], 1.625f);
  e.startAnimator("walk", true);  // restarts the time, not the cycle count
  EXPECT_EQ(e.animatorTimeDic["walk"], 0.0f);
  EXPECT_EQ(e.eventObjList["walk"].zhengshu, 2);
  fired.clear();
  run(21);  // time reaches 2.625 > 2.5 at the last step
  EXPECT_THAT(fired, ElementsAre(std::pair<std::string, int>{"walk", 33}));
  e.stopAnimator("walk");
  e.startAnimator("walk", false);  // queued for removal: restarts at once
  EXPECT_EQ(e.animatorTimeDic["walk"], 0.0f);
  EXPECT_TRUE(e.removeList.empty());
  e.stopAnimator("walk");
  run(1);
  EXPECT_TRUE(e.keyList.empty());
  EXPECT_FALSE(e.animatorTimeDic.count("walk"));
  e.removeEvent("walk");
  e.startAnimator("walk", false);
  run(40);
  EXPECT_EQ(e.animatorTimeDic["walk"], 5.0f);  // its time runs on without an event

  // A handler that stops its own key, starts another and drops its own event leaves the step whole.
  e.addEvent(0.1f, "hit", [&](std::string k) {
    e.stopAnimator(k);
    e.startAnimator("after", false);
    e.removeEvent(k);
    fired.emplace_back(k, step);
  });
  fired.clear();
  e.startAnimator("hit", false);
  run(3);
  EXPECT_THAT(fired, ElementsAre(std::pair<std::string, int>{"hit", step - 3}));
  EXPECT_THAT(e.keyList, ElementsAre("walk", "after"));
  EXPECT_FALSE(e.eventObjList.count("hit"));
}

// Guards against the walker not walking to its seeded point over the mesh, not standing on arrival, or its
// animator-key events not reaching the log, all on scene time.
TEST_F(SelfRunningTest, WalkerWalksToSeededPointsAndStands) {
  enter(
      R"([{"name": "Ground", "components": [{"type": "NavMeshSource", "fields": {"shape": "plane", "size": [20, 0, 20]}}]}])");
  run("Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)");
  const auto d = draws(9, 2);
  LogCapture log;
  engine::GameObject* walker = engine::GameObject::Create("Walker");
  walker->SetActive(false);
  const std::string table = kDeerTable;
  auto text = std::make_unique<engine::TextAsset>("deer", engine::Bytes(table.begin(), table.end()));
  auto* a = walker->AddComponent<BaseAnimation>();
  a->textAsset = text.get();
  walker->AddComponent<engine::nav::NavMeshAgent>()->speed = 5;
  walker->AddComponent<AnimatorEvent>();
  walker->AddComponent<AnimationController3>();
  walker->SetActive(true);
  steps(1);
  EXPECT_EQ(a->maxTime, 1.0f);  // stand at start
  ASSERT_TRUE(stepUntil([&] { return a->maxTime == 2.0f; }, 10));
  auto* agent = walker->GetComponent<engine::nav::NavMeshAgent>();
  EXPECT_NEAR(agent->destination().x, d[0] * 10 - 5, 1e-4);
  EXPECT_NEAR(agent->destination().z, d[1] * 10 - 5, 1e-4);
  ASSERT_TRUE(stepUntil([&] { return agent->isStopped(); }, 16 * 5));
  EXPECT_EQ(a->maxTime, 1.0f);
  steps(16);
  const auto texts = log.texts();
  EXPECT_THAT(texts, ::testing::Contains(std::string("walk event:walk")));
  EXPECT_THAT(texts, ::testing::Contains(std::string("stand event:stand")));
  engine::Object::Destroy(walker);
}

// Guards against keypad keys from the input timeline or "move" events not setting "State", a short event key
// crashing, or an animator without "State" changing anything silently.
TEST_F(SelfRunningTest, TestAnimationSetsStateFromKeypadAndEvents) {
  enter(R"([{"name": "Tester", "components": [
      {"type": "Animator", "fields": {"controller": {"$asset": "Assets/Game/Anim/state.controller.json"}}},
      {"type": "AnimationEventRecv", "fields": {}}, {"type": "TestAnimation", "fields": {}}]},
    {"name": "NoState", "components": [
      {"type": "Animator", "fields": {"controller": {"$asset": "Assets/Game/Anim/nostate.controller.json"}}},
      {"type": "TestAnimation", "fields": {}}]}])");
  steps(1);
  auto* anm = find<engine::Animator>("Tester");
  auto* events = find<AnimationEventRecv>("Tester");
  ASSERT_TRUE(anm && events);
  const int f = engine->time().frameCount();
  auto timeline = engine::InputTimeline::parse(
      "{\"frame\": " + std::to_string(f + 2) + ", \"key\": \"Keypad1\", \"down\": true}\n" +
      "{\"frame\": " + std::to_string(f + 3) + ", \"key\": \"Keypad1\", \"down\": false}\n" +
      "{\"frame\": " + std::to_string(f + 5) + ", \"key\": \"Keypad2\", \"down\": true}\n");
  engine->onInput.push_back([&] {
    auto& input = engine::Input::current();
    input.beginFrame();
    timeline.deliver(engine->time().frameCount(), input, {});
  });
  LogCapture log;
  steps(3);
  EXPECT_EQ(anm->GetInteger("State"), 3001);
  steps(3);
  EXPECT_EQ(anm->GetInteger("State"), 30011);
  engine->onInput.clear();
  events->AnimationEvent(std::string("deer_a_move_1"));
  EXPECT_EQ(anm->GetInteger("State"), 3011);
  events->AnimationEvent(std::string("deer_move"));
  EXPECT_EQ(anm->GetInteger("State"), 3011);
  EXPECT_EQ(log.count("fewer than three"), 1u);
  EXPECT_TRUE(log.count("TestAnimation on \"NoState\": the animator has no \"State\" parameter") > 0);
  EXPECT_FALSE(find<engine::Animator>("NoState")->HasParameter("State"));
}

// Guards against a BackToIdleState on an animator without "State" acting on it or failing silently.
TEST_F(SelfRunningTest, BackToIdleStateWithoutStateParameterLogs) {
  const std::string controller = R"({"parameters": {"Speed": 0}, "states": [
      {"name": "move", "behaviours": [{"type": "BackToIdleState", "state": 0, "targetState": 1}]}, {"name": "idle"}],
    "transitions": [{"from": "move", "to": "idle", "exitTime": 0}]})";
  writeBundle("model/nostate.ab",
              {{"Assets/Game/Anim/n.controller.json", engine::AssetType::AnimatorController, controller}});
  run(R"(
    anim = Engine.GameObject('mover'):AddComponent('Animator')
    ABManager.LoadSingleObject('model/nostate.ab', 'Assets/Game/Anim/n.controller.json', function(c)
      anim.runtimeAnimatorController = c
    end)
  )");
  LogCapture log;
  ASSERT_TRUE(stepUntil(
      [&] { return log.count("BackToIdleState on state \"move\": the animator has no \"State\" parameter") > 0; },
      200));
  EXPECT_TRUE(eval<bool>("return anim.currentState == 'idle' and anim:GetInteger('Speed') == 0"));
}

// Guards against the scripts' view of the self-running pieces not reaching them by name, a raising key handler
// stopping the other keys, or a duplicate event passing silently.
TEST_F(SelfRunningTest, ScriptsReachBaseAnimationAndAnimatorEvent) {
  enter("[" + model("Deer", R"(, {"type": "AnimatorEvent", "fields": {}})") + "]");
  run(R"(
    AnimatorRandom.Seed(5)
    first = AnimatorRandom.Value()
    AnimatorRandom.Seed(5)
    again = AnimatorRandom.Value()
    local go = Engine.GameObject.Find('Deer')
    anim = go:GetComponent('BaseAnimation')
    ev = go:GetComponent(AnimatorEvent)
    anim:changeAnimation('walk', 0, true)
    anim:changeAnimation('nothing', 0, false)
    fired = {}
    ev:addEvent(0.01, 'a', function(k) error('key handler failed') end)
    ev:addEvent(0.01, 'b', function(k) fired[#fired + 1] = k end)
    dup = pcall(function() ev:addEvent(1, 'b', function() end) end)
    ev:startAnimator('a', false)
    ev:startAnimator('b', false)
  )");
  steps(3);
  EXPECT_TRUE(eval<bool>("return first == again and first >= 0 and first <= 1"));
  EXPECT_TRUE(eval<bool>("return anim.maxTime == 2 and anim.isBlend and anim.dic.walk.endNum == 3"));
  EXPECT_TRUE(eval<bool>("return not dup and #fired == 1 and fired[1] == 'b' and ev.keyList[1] == 'a'"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("key handler failed"));
}

}  // namespace
}  // namespace vastmoor::testing
