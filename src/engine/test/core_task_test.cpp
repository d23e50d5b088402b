#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core_test_support.h"
#include "engine/AsyncOperation.h"
#include "engine/Ref.h"
#include "engine/Task.h"

namespace {

using engine::AsyncOperation;
using engine::Engine;
using engine::GameObject;
using engine::Object;
using engine::Task;
using engine::TaskHandle;
using Lines = std::vector<std::string>;

struct Host : engine::Behaviour {};

// Marks when a coroutine frame is torn down, to prove stopped tasks leave nothing behind.
struct FrameGuard {
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

Task countFrames(int* frames, int limit) {
  for (int i = 0; i < limit; ++i) {
    ++*frames;
    co_await engine::NextFrame{};
  }
}

Task waitSeconds(float seconds, std::vector<int>* log) {
  log->push_back(Engine::current()->time().frameCount());
  co_await engine::WaitForSeconds{seconds};
  log->push_back(Engine::current()->time().frameCount());
}

Task child(Lines* log) {
  log->push_back("child start");
  co_await engine::NextFrame{};
  log->push_back("child end");
}

Task parent(Lines* log) {
  log->push_back("parent start");
  co_await child(log);
  log->push_back("parent end");
}

Task forever(bool* destroyed) {
  FrameGuard guard{destroyed};
  for (;;) co_await engine::NextFrame{};
}

// Guards: a task runs at once to its first wait, then resumes once per frame at the task step.
TEST(CoreTask, NextFrameResumesOncePerFrame) {
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  int frames = 0;
  bool done = false;
  TaskHandle h = host->StartTask(countFrames(&frames, 3), [&] { done = true; });
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(host->isTaskRunning(h));
  engine.step();
  EXPECT_EQ(frames, 2);
  engine.step();
  engine.step();
  EXPECT_EQ(frames, 3);
  EXPECT_TRUE(done);
  EXPECT_FALSE(host->isTaskRunning(h));
}

// Guards: seconds are scaled game time; a time scale of 0 holds the task.
TEST(CoreTask, WaitForSecondsUsesScaledTime) {
  struct Case {
    float scale;
    float seconds;
    int framesRun;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1.0f, 0.1f, 10, {0, 3}},  // 1/30 s frames: 0.1 s is reached in frame 3
      {0.5f, 0.1f, 10, {0, 6}},
      {0.0f, 0.1f, 10, {0}},
      {1.0f, 0.0f, 10, {0, 1}},  // still waits for the next frame
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.time().setTimeScale(c.scale);
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    std::vector<int> log;
    host->StartTask(waitSeconds(c.seconds, &log));
    for (int i = 0; i < c.framesRun; ++i) engine.step();
    EXPECT_EQ(log, c.expected) << "scale " << c.scale;
  }
}

// Guards: waiting on an operation resumes in the first task step after it is done; conditions likewise.
TEST(CoreTask, WaitUntilOperationOrCondition) {
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  auto op = std::make_shared<AsyncOperation>();
  std::vector<float> progress;
  bool resumed = false;
  host->StartTask([](std::shared_ptr<AsyncOperation> o, bool* r) -> Task {
    co_await engine::WaitUntil{o};
    *r = true;
  }(op, &resumed));
  engine.step();
  op->setProgress(0.5f);
  engine.step();
  EXPECT_FALSE(resumed);
  op->finish();
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  engine.step();
  EXPECT_TRUE(resumed);

  int ticks = 0;
  bool passed = false;
  host->StartTask([](int* t, bool* p) -> Task {
    co_await engine::WaitUntil{std::function<bool()>([t] { return *t >= 2; })};
    *p = true;
  }(&ticks, &passed));
  engine.step();
  ++ticks;
  engine.step();
  EXPECT_FALSE(passed);
  ++ticks;
  engine.step();
  EXPECT_TRUE(passed);
}

// Guards: awaiting another task runs it inside and continues when it ends; errors come out of co_await.
TEST(CoreTask, NestedTasksAndErrors) {
  coretest::QuietLog quiet;
  Engine engine;
  auto* host = GameObject::Create("h")->AddComponent<Host>();
  Lines log;
  host->StartTask(parent(&log));
  EXPECT_EQ(log, (Lines{"parent start", "child start"}));
  engine.step();
  EXPECT_EQ(log, (Lines{"parent start", "child start", "child end", "parent end"}));

  bool caught = false, doneCalled = false;
  host->StartTask([](bool* c) -> Task {
    try {
      co_await []() -> Task {
        co_await engine::NextFrame{};
        throw std::runtime_error("inner failed");
      }();
    } catch (const std::runtime_error&) {
      *c = true;
    }
  }(&caught));
  host->StartTask(
      []() -> Task {
        throw std::runtime_error("unhandled");
        co_return;
      }(),
      [&] { doneCalled = true; });
  engine.step();
  EXPECT_TRUE(caught);
  EXPECT_FALSE(doneCalled);
  EXPECT_TRUE(quiet.has("unhandled"));
}

// Guards: tasks stop explicitly, when the host is deactivated and when it is destroyed, freeing their frames.
TEST(CoreTask, TasksStopWithTheirHost) {
  enum class How { Stop, StopAll, Deactivate, Destroy, DestroyImmediate, StopFromInside };
  const How hows[] = {How::Stop,    How::StopAll,          How::Deactivate,
                      How::Destroy, How::DestroyImmediate, How::StopFromInside};
  for (How how : hows) {
    coretest::QuietLog quiet;
    Engine engine;
    GameObject* g = GameObject::Create("h");
    auto* host = g->AddComponent<Host>();
    bool destroyed = false;
    TaskHandle h;
    if (how == How::StopFromInside) {
      h = host->StartTask([](Host* self, bool* d) -> Task {
        FrameGuard guard{d};
        co_await engine::NextFrame{};
        self->StopAllTasks();
        co_await engine::NextFrame{};
        ADD_FAILURE() << "ran past its stop";
      }(host, &destroyed));
    } else {
      h = host->StartTask(forever(&destroyed));
    }
    engine.step();
    EXPECT_EQ(destroyed, how == How::StopFromInside);
    switch (how) {
      case How::Stop: host->StopTask(h); break;
      case How::StopAll: host->StopAllTasks(); break;
      case How::Deactivate: g->SetActive(false); break;
      case How::Destroy: Object::Destroy(g); break;
      case How::DestroyImmediate: Object::DestroyImmediate(g); break;
      case How::StopFromInside: break;
    }
    engine.step();
    engine.step();
    EXPECT_TRUE(destroyed) << static_cast<int>(how);
    EXPECT_EQ(engine.tasks().count(), 0u);
  }
  // An inactive host cannot start a task.
  coretest::QuietLog quiet;
  Engine engine;
  GameObject* g = GameObject::Create("h");
  auto* host = g->AddComponent<Host>();
  g->SetActive(false);
  bool destroyed = false;
  EXPECT_FALSE(host->StartTask(forever(&destroyed)));
  EXPECT_EQ(engine.tasks().count(), 0u);
  EXPECT_TRUE(quiet.has("inactive"));
}

// Guards: one-shot and repeating timers fire at the task step in scaled time; cancel works from inside.
TEST(CoreTimer, OneShotRepeatingAndCancel) {
  Engine engine;
  GameObject* g = GameObject::Create("h");
  auto* host = g->AddComponent<Host>();
  std::vector<std::string> fired;
  auto frame = [&] { return std::to_string(engine.time().frameCount()); };
  host->AddTimer(0.1f, [&] { fired.push_back("once@" + frame()); });
  int repeatId = 0;
  int repeats = 0;
  repeatId = host->AddTimer(
      0.0f,
      [&] {
        fired.push_back("rep@" + frame());
        if (++repeats == 3) host->CancelTimer(repeatId);
      },
      1.0f / 15);
  int cancelled = host->AddTimer(0.05f, [&] { fired.push_back("never"); });
  host->CancelTimer(cancelled);
  for (int i = 0; i < 10; ++i) engine.step();
  // The repeat keeps the phase of its start (t = 0, 1/15, 2/15); frames are 1/30 s.
  EXPECT_EQ(fired, (Lines{"rep@1", "rep@2", "once@3", "rep@4"}));

  int count = 0;
  host->AddTimer(
      0.0f, [&] { ++count; }, 1.0f / 60);  // shorter than a frame: once per frame
  engine.step();
  engine.step();
  g->SetActive(false);  // stops with the host
  g->SetActive(true);
  engine.step();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(engine.timers().count(), 0u);
}

}  // namespace

namespace {

// Guards: with many tasks on many hosts, stopping some by handle or by switching their hosts off
// leaves exactly the others running, whatever order the dead ones are dropped in.
TEST(CoreTask, StoppingSomeOfManyTasksLeavesTheOthers) {
  Engine engine;
  std::vector<Host*> hosts;
  std::vector<TaskHandle> handles;
  std::vector<int> frames(300, 0);
  for (int i = 0; i < 300; ++i) {
    hosts.push_back(GameObject::Create("h" + std::to_string(i))->AddComponent<Host>());
    handles.push_back(hosts.back()->StartTask(countFrames(&frames[i], 1000000)));
  }
  engine.step();
  for (int i = 0; i < 300; i += 3) hosts[i]->StopTask(handles[i]);
  for (int i = 1; i < 300; i += 3) hosts[i]->gameObject()->SetActive(false);
  EXPECT_EQ(engine.tasks().count(), 100u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(hosts[i]->isTaskRunning(handles[i]), i % 3 == 2) << i;
  const std::vector<int> before = frames;
  engine.step();
  for (int i = 0; i < 300; ++i) EXPECT_EQ(frames[i] - before[i], i % 3 == 2 ? 1 : 0) << i;
  // A new task on a host that had none, and on one switched back on, runs.
  hosts[0]->StartTask(countFrames(&frames[0], 1000000));
  hosts[1]->gameObject()->SetActive(true);
  hosts[1]->StartTask(countFrames(&frames[1], 1000000));
  EXPECT_EQ(engine.tasks().count(), 102u);
  for (auto* h : hosts) h->StopAllTasks();
  EXPECT_EQ(engine.tasks().count(), 0u);
}

}  // namespace
