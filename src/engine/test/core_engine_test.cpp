#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_test_support.h"
#include "engine/Application.h"
#include "engine/MainThreadQueue.h"
#include "engine/Task.h"

namespace {

using engine::Application;
using engine::Engine;
using engine::GameObject;
using Lines = std::vector<std::string>;

// Logs each step of the frame it sees, in order.
struct Stepper : engine::Behaviour {
  Lines* log;
  explicit Stepper(Lines* l) : log(l) {}
  void Start() override {
    log->push_back("5:Start");
    AddTimer(
        0.0f, [this] { log->push_back("6:timer"); }, 1.0f / 30);
    StartTask([](Lines* l) -> engine::Task {
      for (;;) {
        co_await engine::NextFrame{};
        l->push_back("6:task");
      }
    }(log));
  }
  void FixedUpdate() override { log->push_back("4:FixedUpdate"); }
  void Update() override { log->push_back("5:Update"); }
  void LateUpdate() override { log->push_back("8:LateUpdate"); }
  void OnDestroy() override { log->push_back("10:OnDestroy"); }
};

// Guards: one step runs the frame's parts in the fixed order, hooks included.
TEST(CoreEngine, StepFollowsTheFrameOrder) {
  Lines log;
  Engine engine;
  engine.time().setFixedDeltaTime(1.0f / 30);
  engine.onInput.push_back([&] { log.push_back("2:input f" + std::to_string(engine.time().frameCount())); });
  engine.onFixedStep.push_back([&] { log.push_back("4:fixed hook"); });
  engine.onAnimate.push_back([&] { log.push_back("7:animate"); });
  engine.onRender.push_back([&] { log.push_back("9:render"); });
  GameObject* g = GameObject::Create("g");
  g->AddComponent<Stepper>(&log);
  engine.step();
  engine.mainThreadQueue().post([&] { log.push_back("3:queue"); });
  engine.step();
  EXPECT_EQ(log, (Lines{"2:input f1", "4:fixed hook", "5:Start", "5:Update", "6:timer", "7:animate", "8:LateUpdate",
                        "9:render", "2:input f2", "3:queue", "4:fixed hook", "4:FixedUpdate", "5:Update", "6:task",
                        "6:timer", "7:animate", "8:LateUpdate", "9:render"}));
  log.clear();
  engine::Object::Destroy(g);
  engine.step();
  EXPECT_EQ(log.back(), "10:OnDestroy");
}

// Guards: headless time advances by the fixed frame step, is scaled and clamped, and owes fixed steps.
TEST(CoreEngine, HeadlessTimeIsReproducible) {
  Engine engine;
  int fixedSteps = 0;
  engine.onFixedStep.push_back([&] { ++fixedSteps; });
  for (int i = 0; i < 30; ++i) engine.step();
  auto& t = engine.time();
  EXPECT_EQ(t.frameCount(), 30);
  EXPECT_NEAR(t.time(), 1.0f, 1e-5f);
  EXPECT_NEAR(t.deltaTime(), 1.0f / 30, 1e-6f);
  EXPECT_EQ(fixedSteps, 50);  // 1 s of 0.02 s steps
  t.setTimeScale(0.5f);
  engine.step();
  EXPECT_NEAR(t.deltaTime(), 1.0f / 60, 1e-6f);
  EXPECT_NEAR(t.unscaledDeltaTime(), 1.0f / 30, 1e-6f);
  EXPECT_NEAR(t.unscaledTime(), 31.0f / 30, 1e-5f);
  engine.setHeadlessStep(2.0);
  t.setTimeScale(1.0f);
  engine.step();
  EXPECT_NEAR(t.deltaTime(), 1.0f / 3, 1e-5f);  // clamped by maximumDeltaTime
  coretest::QuietLog quiet;
  t.setTimeScale(-1.0f);
  t.setFixedDeltaTime(0.0f);
  engine.setHeadlessStep(0.0);
  EXPECT_EQ(t.timeScale(), 1.0f);
  EXPECT_NEAR(t.fixedDeltaTime(), 0.02f, 1e-7f);
  EXPECT_EQ(engine.headlessStep(), 2.0);
}

// Guards: run stops at the frame limit, the game-time limit or a quit request, whichever comes first.
TEST(CoreEngine, RunStopsAtTheFirstLimit) {
  struct Case {
    int maxFrames;
    double maxSeconds;
    int quitAt;
    int expected;
  };
  const Case cases[] = {{10, 0, 0, 10}, {0, 1.0, 0, 30}, {100, 0.5, 0, 15}, {0, 0, 7, 7}, {5, 0, 7, 5}};
  for (const Case& c : cases) {
    Engine engine;
    if (c.quitAt > 0)
      engine.onInput.push_back([&] {
        if (engine.time().frameCount() == c.quitAt) engine.requestQuit();
      });
    EXPECT_EQ(engine.run(c.maxFrames, c.maxSeconds), c.expected);
  }
  // Real time paces frames by the clock but honours the same limits.
  Engine engine;
  engine.setRealtime(true);
  auto& app = Application::instance();
  const int fps = app.targetFrameRate();
  app.setTargetFrameRate(1000);
  EXPECT_EQ(engine.run(3), 3);
  app.setTargetFrameRate(fps);
  EXPECT_EQ(engine.time().frameCount(), 3);
  EXPECT_GT(engine.time().unscaledTime(), 0.0f);
}

// Guards: work posted from several threads all runs on the main thread, once, at the queue step;
// work posted while draining waits for the next frame.
TEST(CoreMainThreadQueueThreaded, ManyProducers) {
  Engine engine;
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> go{false};
  int ran = 0;
  bool offThread = false;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i)
        engine.mainThreadQueue().post([&] {
          ++ran;
          offThread = offThread || std::this_thread::get_id() != mainId;
        });
    });
  }
  go = true;
  while (ran < kThreads * kEach) {
    engine.step();
    if (engine.time().frameCount() > 100000) break;
    std::this_thread::yield();
  }
  for (auto& p : producers) p.join();
  engine.step();
  EXPECT_EQ(ran, kThreads * kEach);
  EXPECT_FALSE(offThread);

  bool second = false;
  engine.mainThreadQueue().post([&] { engine.mainThreadQueue().post([&] { second = true; }); });
  engine.step();
  EXPECT_FALSE(second);
  engine.step();
  EXPECT_TRUE(second);
}

// Guards: the engine installs its queue as the Log's poster, so worker lines reach listeners on the main thread.
TEST(CoreMainThreadQueueThreaded, WorkerLogLinesReachListenersOnTheMainThread) {
  coretest::QuietLog quiet;
  Engine engine;
  std::vector<std::string> heard;
  int id =
      engine::Log::subscribe([&](const std::string& c, const std::string&, engine::LogType) { heard.push_back(c); });
  std::thread worker([] { engine::Log::warning("from a worker"); });
  worker.join();
  EXPECT_TRUE(heard.empty());
  engine.step();
  engine::Log::unsubscribe(id);
  EXPECT_EQ(heard, (Lines{"from a worker"}));
}

}  // namespace

namespace {

// Throws a value that is no std::exception from OnDisable when asked to.
struct Thrower : engine::Behaviour {
  bool throwOnDisable = false;
  bool* destroyed = nullptr;
  void OnDisable() override {
    if (throwOnDisable) throw 7;
  }
  void OnDestroy() override {
    if (destroyed) *destroyed = true;
  }
};

}  // namespace

// Guards: a callback throwing something that is no std::exception is logged and the work after
// it still runs (one escaping the timer step skipped the timers after it).
TEST(CoreEngine, NonStandardExceptionsFromCallbacksAreContained) {
  struct Case {
    const char* line;
    // Arranges a throwing callback and the work after it; true when that work ran.
    std::function<bool(Engine&, Thrower&)> run;
  };
  const Case cases[] = {
      {"Timer callback failed with an unknown exception",
       [](Engine& e, Thrower& t) {
         bool ran = false;
         t.AddTimer(0.0f, [] { throw 7; });
         t.AddTimer(0.0f, [&] { ran = true; });
         e.step();
         return ran;
       }},
      {"Task completion callback failed with an unknown exception",
       [](Engine& e, Thrower& t) {
         bool ran = false;
         auto oneFrame = []() -> engine::Task { co_await engine::NextFrame{}; };
         t.StartTask(oneFrame(), [] { throw 7; });
         t.StartTask(oneFrame(), [&] { ran = true; });
         e.step();
         return ran;
       }},
      {"OnDisable failed with an unknown exception",
       [](Engine&, Thrower& t) {
         bool destroyed = false;
         t.destroyed = &destroyed;
         t.throwOnDisable = true;
         engine::Object::DestroyImmediate(&t);
         return destroyed;
       }},
      {"Scene 's' failed to build with an unknown exception",
       [](Engine& e, Thrower&) {
         // A failed build is a failed load; the next load still runs.
         e.sceneManager().registerScene("s", [](engine::Scene&) { throw 7; });
         e.sceneManager().registerScene("next", [](engine::Scene&) {});
         const bool failed = !e.sceneManager().loadScene("s");
         return failed && e.sceneManager().loadScene("next");
       }},
  };
  for (const auto& c : cases) {
    coretest::QuietLog log;
    Engine engine;
    auto* t = GameObject::Create("t")->AddComponent<Thrower>();
    bool ran = false;
    EXPECT_NO_THROW(ran = c.run(engine, *t)) << c.line;
    EXPECT_TRUE(ran) << c.line;
    EXPECT_TRUE(log.has(c.line)) << c.line;
  }
}
