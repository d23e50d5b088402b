#include "engine/Engine.h"

#include <cmath>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/tween/Tween.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {

Engine* currentEngine = nullptr;

// Destroys queued during the destroy step (from OnDestroy) are taken in further passes, up to this many.
constexpr int kMaxDestroyPasses = 8;

}  // namespace

Engine::Engine()
    : queue_(std::make_shared<MainThreadQueue>()),
      tasks_(time_),
      timers_(time_),
      scenes_(std::make_unique<SceneManager>(*this)),
      previous_(currentEngine) {
  currentEngine = this;
  installLogPoster();
}

std::function<void(std::function<void()>)> Engine::weakPoster() const {
  return [queue = mainThreadQueueHandle()](std::function<void()> fn) {
    if (auto q = queue.lock()) q->post(std::move(fn));
  };
}

int Engine::targetFrameRate() const { return Application::instance().targetFrameRate(); }

void Engine::installLogPoster() {
  Log::setMainThread([queue = queue_](std::function<void()> fn) { queue->post(std::move(fn)); });
}

Engine::~Engine() {
  // Objects get their last calls while the engine is still whole.
  for (int pass = 0; pass < kMaxDestroyPasses; ++pass) {
    scenes_->unloadAll();
    if (scenes_->activeScene().rootCount() == 0 && scenes_->persistentScene().rootCount() == 0) break;
  }
  tasks_.stopEverything();
  timers_.clear();
  tween::TweenManager::Release(*this);
  physics::Release(*this);
  destroyQueue_.clear();
  components_.clear();
  unstarted_.clear();
  updatePass_ = {};
  latePass_ = {};
  fixedPass_ = {};
  graveyard_.clear();
  if (currentEngine == this) currentEngine = previous_;
  if (currentEngine) {
    currentEngine->installLogPoster();
  } else {
    Log::setMainThread(nullptr);
  }
}

Engine* Engine::current() { return currentEngine; }

void Engine::setHeadlessStep(double seconds) {
  if (!(seconds > 0.0) || std::isinf(seconds)) {
    Log::error("The headless frame step must be above 0 seconds, not " + std::to_string(seconds));
    return;
  }
  headlessStep_ = seconds;
}

Engine::BuildScope::BuildScope(Engine& e) : engine_(e) { ++engine_.buildDepth_; }

Engine::BuildScope::~BuildScope() {
  if (--engine_.buildDepth_ == 0) engine_.endBuild();
}

void Engine::deferSync(GameObject* g) { deferred_.emplace_back(g); }

void Engine::registerComponent(Component* c) {
  c->order_ = nextOrder_++;
  components_.emplace_back(c);
  unstarted_.emplace_back(c);
  updatePass_.dirty = latePass_.dirty = fixedPass_.dirty = true;
}

void Engine::endBuild() {
  // Objects in the order they first asked; each sync covers its own subtree.
  while (!deferred_.empty() && buildDepth_ == 0) {
    auto batch = std::move(deferred_);
    deferred_.clear();
    for (auto& ref : batch)
      if (GameObject* g = ref.get()) g->syncLifecycle();
  }
}

void Engine::queueDestroy(Object* obj, double delaySeconds) {
  destroyQueue_.push_back({Ref<Object>(obj), time_.timeAsDouble() + delaySeconds});
}

void Engine::runHooks(std::vector<Hook>& hooks, const char* step) {
  const std::size_t n = hooks.size();
  for (std::size_t i = 0; i < n && i < hooks.size(); ++i) {
    Hook hook = hooks[i];  // a hook may add hooks
    if (hook) guardedCall(step, hook);
  }
}

template <class F>
void Engine::forEachStarted(std::size_t count, F&& call, const char* what) {
  for (std::size_t i = 0; i < count && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c || !c->started_ || !c->on_ || !c->canRun()) continue;
    guardedCall(what, [&] { call(*c); });
  }
}

template <class F>
void Engine::runPass(Pass& pass, unsigned char idleBit, unsigned long long limit, F&& call, const char* what) {
  if (pass.dirty) {
    pass.list.clear();
    for (const auto& r : components_)
      if (Component* c = r.get(); c && !(c->idle_ & idleBit)) pass.list.push_back(r);
    pass.dirty = false;
  }
  // Components registered meanwhile only mark the list; it is rebuilt at the next pass.
  for (std::size_t i = 0; i < pass.list.size(); ++i) {
    Component* c = pass.list[i].get();
    if (!c || c->order_ >= limit || !c->started_ || !c->on_ || !c->canRun()) continue;
    guardedCall(what, [&] { call(*c); });
    if (c->idle_ & idleBit) pass.dirty = true;
  }
}

void Engine::startNewComponents(unsigned long long limit) {
  const std::size_t n = unstarted_.size();
  for (std::size_t i = 0; i < n && i < unstarted_.size(); ++i) {
    Component* c = unstarted_[i].get();
    if (!c || c->order_ >= limit || c->started_ || !c->on_ || !c->canRun()) continue;
    c->started_ = true;
    guardedCall("Start", [&] { c->Start(); });
  }
  std::erase_if(unstarted_, [](const Ref<Component>& r) { return !r || r->started_; });
}

void Engine::applicationFocus(bool focus) {
  forEachStarted(
      components_.size(), [focus](Component& c) { c.OnApplicationFocus(focus); }, "OnApplicationFocus");
}

void Engine::destroyStep() {
  for (int pass = 0; pass < kMaxDestroyPasses && !destroyQueue_.empty(); ++pass) {
    const double now = time_.timeAsDouble();
    std::vector<PendingDestroy> due, later;
    for (auto& p : destroyQueue_) (p.due <= now ? due : later).push_back(std::move(p));
    destroyQueue_ = std::move(later);
    if (due.empty()) break;
    for (auto& p : due)
      if (Object* o = p.obj.get()) Object::DestroyImmediate(o);
  }
}

void Engine::step() {
  if (stepping_) {
    Log::error("Engine::step was called from inside a frame");
    return;
  }
  stepping_ = true;

  // 1. Time.
  double dt = headlessStep_;
  auto now = std::chrono::steady_clock::now();
  if (realtime_) {
    int fps = targetFrameRate() > 0 ? targetFrameRate() : 30;
    dt = hadFrame_ ? std::chrono::duration<double>(now - lastFrame_).count() : 1.0 / fps;
  }
  lastFrame_ = now;
  hadFrame_ = true;
  time_.beginFrame(dt);

  // 2. Input.
  runHooks(onInput, "Input");
  // 3. Work posted to the main thread.
  queue_->drain();
  // 4. Fixed steps.
  while (time_.nextFixedStep()) {
    guardedCall("Physics", [this] { physics::FixedStep(*this, time_.fixedDeltaTime()); });
    runHooks(onFixedStep, "Fixed step");
    runPass(
        fixedPass_, Component::kIdleFixedUpdate, nextOrder_, [](Component& c) { c.FixedUpdate(); }, "FixedUpdate");
  }
  // 5. Start, then Update; components added from here on wait for the next frame.
  const unsigned long long limit = nextOrder_;
  startNewComponents(limit);
  runPass(
      updatePass_, Component::kIdleUpdate, limit, [](Component& c) { c.Update(); }, "Update");
  // 6. Tasks, then timers.
  tasks_.resumeReady();
  timers_.fire();
  // 7. Tweens, animation, navigation.
  guardedCall("Tween", [this] { tween::TweenManager::of(*this).Update(time_.deltaTime(), time_.unscaledDeltaTime()); });
  runHooks(onAnimate, "Animate");
  // 8. LateUpdate.
  runPass(
      latePass_, Component::kIdleLateUpdate, nextOrder_, [](Component& c) { c.LateUpdate(); }, "LateUpdate");
  // 9. Render: cameras by depth with their image effects, then the hooks (which see the frame).
  guardedCall("Render", [] { render::RenderSystem::instance().renderFrame(); });
  runHooks(onRender, "Render");
  // 10. Destroy.
  destroyStep();
  if (std::erase_if(components_, [](const Ref<Component>& r) { return !r; }))
    updatePass_.dirty = latePass_.dirty = fixedPass_.dirty = true;
  graveyard_.clear();

  stepping_ = false;
}

int Engine::run(int maxFrames, double maxGameSeconds) {
  int frames = 0;
  auto next = std::chrono::steady_clock::now();
  while (!quit_) {
    if (maxFrames > 0 && frames >= maxFrames) break;
    if (maxGameSeconds > 0.0 && time_.timeAsDouble() >= maxGameSeconds - 1e-9) break;
    step();
    ++frames;
    if (realtime_) {
      int fps = targetFrameRate() > 0 ? targetFrameRate() : 30;
      auto period =
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
      next += period;
      auto now = std::chrono::steady_clock::now();
      if (next < now - period) next = now;  // fell behind: do not try to catch up
      std::this_thread::sleep_until(next);
    }
  }
  return frames;
}

}  // namespace engine
