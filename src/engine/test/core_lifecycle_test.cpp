#include <gtest/gtest.h>

#include <stdexcept>

#include "core_test_support.h"
#include "engine/Ref.h"

namespace {

using coretest::Journal;
using coretest::Recorder;
using engine::Engine;
using engine::GameObject;
using engine::Object;
using engine::Ref;
using Lines = std::vector<std::string>;

// Guards: the callback order of one component from creation to destruction, in frame order.
TEST(CoreLifecycle, CallbacksFollowTheFrameOrder) {
  Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  engine.time().setFixedDeltaTime(1.0f / 30);  // one fixed step per frame
  GameObject* g = GameObject::Create("a");
  g->AddComponent<Recorder>(&j, "a");
  EXPECT_EQ(j.take(), (Lines{"a:Awake", "a:OnEnable"}));
  engine.step();
  // FixedUpdate needs Start first, so the first frame has none.
  EXPECT_EQ(j.take(), (Lines{"a:Start", "a:Update", "a:LateUpdate"}));
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"a:FixedUpdate", "a:Update", "a:LateUpdate"}));
  engine.applicationFocus(false);
  EXPECT_EQ(j.take(), (Lines{"a:Blur"}));
  Object::Destroy(g);
  EXPECT_TRUE(j.take().empty());  // not before the end of the frame
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"a:OnDisable", "a:OnDestroy"}));
}

// Guards: a component added during Update gets Start and Update only in the next frame.
TEST(CoreLifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  engine.time().setFixedDeltaTime(10);
  GameObject* g = GameObject::Create("a");
  auto* a = g->AddComponent<Recorder>(&j, "a");
  engine.step();
  j.take();
  a->onUpdate = [&](Recorder& self) {
    self.onUpdate = nullptr;
    self.gameObject()->AddComponent<Recorder>(&j, "b");
  };
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"a:Update", "b:Awake", "b:OnEnable", "a:LateUpdate"}));
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"b:Start", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
}

// Guards the frame passes that leave out components with nothing to do there: the others keep their order
// across frames, additions and removals; a component inactive for frames still gets its Start when it wakes.
TEST(CoreLifecycle, PassesSkipIdleComponentsAndKeepTheOrder) {
  struct Quiet : engine::Behaviour {
    explicit Quiet(int* n) : starts(n) {}
    int* starts;
    void Start() override { ++*starts; }
  };
  int starts = 0;
  Journal j;
  Engine engine;
  engine.time().setFixedDeltaTime(10);
  GameObject* g = GameObject::Create("a");
  g->AddComponent<Recorder>(&j, "a");
  auto* quiet = g->AddComponent<Quiet>(&starts);
  GameObject* late = GameObject::Create("late");
  late->SetActive(false);
  late->AddComponent<Recorder>(&j, "c");
  g->AddComponent<Recorder>(&j, "b");
  j.take();
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"a:Start", "b:Start", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
  EXPECT_EQ(starts, 1);
  for (int i = 0; i < 3; ++i) engine.step();
  j.take();
  late->SetActive(true);
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"c:Awake", "c:OnEnable", "c:Start", "a:Update", "c:Update", "b:Update", "a:LateUpdate",
                             "c:LateUpdate", "b:LateUpdate"}));
  Object::Destroy(quiet);
  g->AddComponent<Recorder>(&j, "d");
  engine.step();
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"d:Awake", "d:OnEnable", "d:Start", "a:Update", "c:Update", "b:Update",
                             "d:Update", "a:LateUpdate", "c:LateUpdate", "b:LateUpdate", "d:LateUpdate", "a:Update",
                             "c:Update", "b:Update", "d:Update", "a:LateUpdate", "c:LateUpdate", "b:LateUpdate",
                             "d:LateUpdate"}));
  EXPECT_EQ(starts, 1);
}

// Guards: an object destroyed inside a callback gets no more callbacks that frame, and its
// last calls come at the end-of-frame step (Destroy) or at once (DestroyImmediate).
TEST(CoreLifecycle, DestroyInsideACallbackStopsTheRestOfTheFrame) {
  struct Case {
    bool immediate;
    Lines frame;
  };
  const Case cases[] = {
      // a destroyed itself too: its LateUpdate is skipped; last calls in the order of the Destroy calls.
      {false, {"a:Update", "b:OnDisable", "b:OnDestroy", "a:OnDisable", "a:OnDestroy"}},
      {true, {"a:Update", "b:OnDisable", "b:OnDestroy", "a:LateUpdate"}},
  };
  for (const Case& c : cases) {
    Journal j;  // outlives the engine, whose shutdown still reports
    Engine engine;
    engine.time().setFixedDeltaTime(10);  // no fixed steps in these frames
    auto* a = GameObject::Create("a")->AddComponent<Recorder>(&j, "a");
    GameObject* bObj = GameObject::Create("b");
    bObj->AddComponent<Recorder>(&j, "b");
    engine.step();
    j.take();
    a->onUpdate = [&](Recorder& self) {
      self.onUpdate = nullptr;
      if (c.immediate) {
        Object::DestroyImmediate(bObj);
      } else {
        Object::Destroy(bObj);
        Object::Destroy(self.gameObject());
      }
    };
    engine.step();
    EXPECT_EQ(j.take(), c.frame);
  }
}

// Guards: SetActive runs the enable/disable calls down the hierarchy; Awake waits for the first activation.
TEST(CoreLifecycle, SetActiveRunsDownTheHierarchy) {
  Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  engine.time().setFixedDeltaTime(10);
  GameObject* parent = GameObject::Create("p");
  GameObject* child = GameObject::Create("c");
  child->transform()->SetParent(parent->transform());
  parent->SetActive(false);
  parent->AddComponent<Recorder>(&j, "p");
  child->AddComponent<Recorder>(&j, "c");
  EXPECT_TRUE(j.take().empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  parent->SetActive(true);
  EXPECT_EQ(j.take(), (Lines{"p:Awake", "p:OnEnable", "c:Awake", "c:OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(j.take(), (Lines{"p:OnDisable", "c:OnDisable"}));
  child->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(j.take(), (Lines{"p:OnEnable"}));
  auto* rec = parent->GetComponent<Recorder>();
  rec->setEnabled(false);
  rec->setEnabled(true);
  EXPECT_EQ(j.take(), (Lines{"p:OnDisable", "p:OnEnable"}));
  engine.step();
  EXPECT_EQ(j.take(), (Lines{"p:Start", "p:Update", "p:LateUpdate"}));
}

// Guards: every handle to a destroyed object tests as null and equals nullptr; identity compares.
TEST(CoreLifecycle, HandlesTestNullAfterDestroy) {
  Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  GameObject* g = GameObject::Create("a");
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(g->transform());
  auto* rec = child->AddComponent<Recorder>(&j, "r");
  Ref<GameObject> obj(g), same(g), kid(child);
  Ref<Recorder> comp(rec);
  Ref<engine::Component> asBase = comp;
  std::weak_ptr<void> token = rec->lifeToken();
  EXPECT_TRUE(obj == same);
  EXPECT_TRUE(comp == asBase);
  EXPECT_FALSE(obj == kid);

  Object::Destroy(g);
  EXPECT_TRUE(obj);  // Destroy waits for the end of the frame
  engine.step();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(kid);
  EXPECT_FALSE(comp);
  EXPECT_TRUE(token.expired());
  EXPECT_TRUE(obj == nullptr);
  EXPECT_TRUE(asBase == nullptr);
  EXPECT_TRUE(obj == kid);  // both null

  GameObject* h = GameObject::Create("h");
  auto* hr = h->AddComponent<Recorder>(&j, "h");
  Ref<Recorder> hc(hr);
  Object::DestroyImmediate(hr);
  EXPECT_FALSE(hc);
  EXPECT_EQ(h->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(Ref<GameObject>(h));
  Object::Destroy(h, 0.1f);  // after a delay of game time
  engine.step();
  EXPECT_TRUE(Ref<GameObject>(h));
  Ref<GameObject> hh(h);
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_FALSE(hh);
}

// Guards: a Transform cannot be destroyed alone, and callbacks that throw do not stop the frame.
TEST(CoreLifecycle, BadCallsAreRefusedWithAnError) {
  coretest::QuietLog log;
  Journal j;  // outlives the engine, whose shutdown still reports
  Engine engine;
  GameObject* g = GameObject::Create("a");
  Object::DestroyImmediate(g->transform());
  EXPECT_TRUE(Ref<engine::Transform>(g->transform()));
  EXPECT_TRUE(log.has("Transform cannot be destroyed"));
  auto* a = g->AddComponent<Recorder>(&j, "a");
  g->AddComponent<Recorder>(&j, "b");
  a->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
  engine.step();
  EXPECT_TRUE(log.has("boom"));
  auto lines = j.take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "b:Update"), lines.end());
  g->setLayer(40);
  EXPECT_EQ(g->layer(), 0);
}

// Guards: named messages reach the components of an active object and report whether one handled
// them; one that raised while handling it received it, and only its failure line is logged.
TEST(CoreLifecycle, SendMessageReportsHandling) {
  struct Host : engine::Behaviour {
    std::string got;
    bool OnMessage(const std::string& method, const std::string& text) override {
      if (method == "Raise") throw std::runtime_error("bad text " + text);
      if (method != "OnSDKCallback") return false;
      got = text;
      return true;
    }
  };
  Engine engine;
  GameObject* g = GameObject::Create("GameStart");
  auto* host = g->AddComponent<Host>();
  EXPECT_EQ(host->name(), "GameStart");  // a component goes by its object's name
  EXPECT_TRUE(g->sendMessage("OnSDKCallback", "{\"event\":1}"));
  EXPECT_EQ(host->got, "{\"event\":1}");
  EXPECT_FALSE(g->sendMessage("Nope", "x"));
  {
    coretest::QuietLog log;
    EXPECT_TRUE(g->sendMessage("Raise", "z"));
    EXPECT_EQ(log.lines, Lines{"Raise of a component on 'GameStart' failed: bad text z"});
  }
  g->SetActive(false);
  EXPECT_FALSE(g->sendMessage("OnSDKCallback", "y"));
  EXPECT_EQ(host->got, "{\"event\":1}");
}

}  // namespace
