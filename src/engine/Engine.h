#pragma once
// The frame loop. step() runs one frame in this order:
//  1 advance time, 2 onInput hooks, 3 main-thread queue, 4 fixed steps (physics and its contact
//  callbacks, onFixedStep hooks, then FixedUpdate), 5 Start for new components then Update, 6 tasks then timers,
//  7 onAnimate hooks, 8 LateUpdate, 9 onRender hooks, 10 end-of-frame destroys.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "engine/Ref.h"
#include "engine/SceneManager.h"
#include "engine/TaskScheduler.h"
#include "engine/Time.h"
#include "engine/Timer.h"

namespace engine {

class Component;
class GameObject;
class Object;

class Engine {
 public:
  using Hook = std::function<void()>;

  // Becomes current() and the Log's main thread (its queue is the Log's poster).
  Engine();
  // Destroys every object (their OnDisable/OnDestroy run) and stops every task.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* current();

  Time& time() { return time_; }
  SceneManager& sceneManager() { return *scenes_; }
  MainThreadQueue& mainThreadQueue() { return *queue_; }
  // For workers that may outlive the engine: posting through an expired queue drops the work.
  std::weak_ptr<MainThreadQueue> mainThreadQueueHandle() const { return queue_; }
  // A post function for such workers, built on that handle.
  std::function<void(std::function<void()>)> weakPoster() const;
  TaskScheduler& tasks() { return tasks_; }
  TimerQueue& timers() { return timers_; }

  void step();
  // Frames until quit is requested or a limit is reached (0: no limit); returns the frames run.
  int run(int maxFrames = 0, double maxGameSeconds = 0.0);
  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  // Headless (default): each frame advances by headlessStep so runs repeat exactly.
  // Realtime: frames advance by the clock and sleep to the target frame rate.
  bool realtime() const { return realtime_; }
  void setRealtime(bool on) { realtime_ = on; }
  double headlessStep() const { return headlessStep_; }
  void setHeadlessStep(double seconds);
  // Application's setting (below 1 means the default of 30).
  int targetFrameRate() const;

  // Delivers OnApplicationFocus to every enabled component of an active object.
  void applicationFocus(bool focus);

  std::vector<Hook> onInput;      // step 2
  std::vector<Hook> onFixedStep;  // step 4, before FixedUpdate of each fixed step
  std::vector<Hook> onAnimate;    // step 7
  std::vector<Hook> onRender;     // step 9

  // While alive, new components and objects get their Awake/OnEnable when it ends.
  class BuildScope {
   public:
    explicit BuildScope(Engine& e);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Engine& engine_;
  };

 private:
  friend class Object;
  friend class GameObject;
  friend class Component;
  friend class SceneManager;

  void queueDestroy(Object* obj, double delaySeconds);
  void registerComponent(Component* c);
  // Keeps destroyed memory until the end of the frame, so code still running inside a
  // destroyed object's callback does not touch freed memory.
  void bury(std::shared_ptr<void> remains) { graveyard_.push_back(std::move(remains)); }
  bool building() const { return buildDepth_ > 0; }
  void deferSync(GameObject* g);
  void endBuild();

  void installLogPoster();
  void runHooks(std::vector<Hook>& hooks, const char* step);
  template <class F>
  void forEachStarted(std::size_t count, F&& call, const char* what);
  // One frame pass (Update, LateUpdate, FixedUpdate) over the components registered before
  // `limit`, skipping those whose type does nothing there.
  struct Pass {
    std::vector<Ref<Component>> list;  // components_ less the idle ones, in order
    bool dirty = true;
  };
  template <class F>
  void runPass(Pass& pass, unsigned char idleBit, unsigned long long limit, F&& call, const char* what);
  void startNewComponents(unsigned long long limit);
  void destroyStep();

  Time time_;
  std::shared_ptr<MainThreadQueue> queue_;
  TaskScheduler tasks_;
  TimerQueue timers_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<Ref<Component>> components_;  // in the order they were added
  std::vector<Ref<Component>> unstarted_;   // of them, those whose Start has not run
  Pass updatePass_, latePass_, fixedPass_;
  unsigned long long nextOrder_ = 0;
  struct PendingDestroy {
    Ref<Object> obj;
    double due;
  };
  std::vector<PendingDestroy> destroyQueue_;
  std::vector<std::shared_ptr<void>> graveyard_;
  std::vector<Ref<GameObject>> deferred_;
  int buildDepth_ = 0;
  double headlessStep_ = 1.0 / 30.0;
  bool realtime_ = false;
  bool quit_ = false;
  bool stepping_ = false;
  bool hadFrame_ = false;
  std::chrono::steady_clock::time_point lastFrame_;
  Engine* previous_ = nullptr;
};

}  // namespace engine
