/*
 * Runs a clock for each enabled director and reports its changes to handlers. OnEnable and
 * OnDisable keep a list per engine, whose onAnimate hook calls Advance with the frame's delta
 * time. playing_ and stoppedState_ together tell playing, paused and stopped apart, and are set
 * before handlers are called, so a handler sees the new state.
 */
#include "engine/anim/PlayableDirector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

struct Directors {
  std::vector<Ref<PlayableDirector>> list;
};

// The hook owns the list and the table only watches it; expired entries are removed first so a
// reused engine address finds no stale list.
std::shared_ptr<Directors> directorsOf(Engine& engine) {
  static std::vector<std::pair<const Engine*, std::weak_ptr<Directors>>> all;
  std::erase_if(all, [](const auto& e) { return e.second.expired(); });
  for (auto& [e, w] : all)
    if (e == &engine) return w.lock();
  auto d = std::make_shared<Directors>();
  all.emplace_back(&engine, d);
  Engine* eng = &engine;
  engine.onAnimate.push_back([d, eng] {
    const float dt = eng->time().deltaTime();
    // A copy, because handlers called from Advance may enable or disable directors and so change
    // the list.
    std::vector<Ref<PlayableDirector>> now = d->list;
    for (const auto& r : now)
      if (PlayableDirector* p = r.get(); p && p->isActiveAndEnabled()) p->Advance(dt);
    std::erase_if(d->list, [](const Ref<PlayableDirector>& x) { return !x; });
  });
  return d;
}

}  // namespace

void PlayableDirector::fire(const std::vector<Handler>& list) {
  // A copy: a handler may add handlers or destroy the director.
  std::vector<Handler> now = list;
  // Becomes null if a handler destroys the director, which ends the loop before `this` is passed
  // on again.
  Ref<PlayableDirector> self(this);
  for (auto& h : now) {
    if (!self) return;
    if (h) h(this);
  }
}

// A time set while stopped is discarded here. Calling it while already playing fires played again.
void PlayableDirector::Play() {
  if (stoppedState_) time = 0.0;
  stoppedState_ = false;
  playing_ = true;
  fire(played);
}

void PlayableDirector::Pause() {
  if (!playing_) return;
  playing_ = false;
  fire(paused);
}

// Also works from a pause. A new director counts as stopped, so this does nothing before the first
// Play.
void PlayableDirector::Stop() {
  if (stoppedState_) return;
  playing_ = false;
  stoppedState_ = true;
  time = 0.0;
  fire(stopped);
}

void PlayableDirector::Advance(float dt) {
  if (!playing_) return;
  time += dt;
  if (time < duration) return;
  switch (extrapolationMode) {
    // With duration 4, a step to 4.2 goes on from 0.2. Zero is handled apart because fmod by 0
    // gives NaN.
    case DirectorWrapMode::Loop: time = duration > 0 ? std::fmod(time, static_cast<double>(duration)) : 0.0; break;
    // The director stays in the playing state at its end, and stopped is not fired.
    case DirectorWrapMode::Hold: time = duration; break;
    // No member is touched after this, as a stopped handler may destroy the director.
    case DirectorWrapMode::None: Stop(); break;
  }
}

void PlayableDirector::Start() {
  if (playOnAwake && !autoPlayed_) {
    // Set before Play(), so a repeated Start does not play it again.
    autoPlayed_ = true;
    Play();
  }
}

void PlayableDirector::OnEnable() {
  if (GameObject* g = gameObject(); g && g->engine()) directorsOf(*g->engine())->list.emplace_back(this);
}

void PlayableDirector::OnDisable() {
  if (GameObject* g = gameObject(); g && g->engine()) {
    auto d = directorsOf(*g->engine());
    std::erase_if(d->list, [this](const Ref<PlayableDirector>& x) { return x.get() == this || !x; });
  }
}

void PlayableDirector::Register() {
  ComponentRegistry::Register(
      "PlayableDirector", [] { return std::make_unique<PlayableDirector>(); },
      [](Component& c, const ComponentFields& f) {
        auto& d = static_cast<PlayableDirector&>(c);
        d.duration = f.getFloat("duration", d.duration);
        // Written as a negation so that NaN fails too.
        if (!(d.duration >= 0)) f.fail("duration", "must be 0 or more");
        d.playOnAwake = f.getBool("playOnAwake", d.playOnAwake);
        if (f.has("extrapolationMode")) {
          const std::string m = f.getString("extrapolationMode");
          if (m == "None")
            d.extrapolationMode = DirectorWrapMode::None;
          else if (m == "Hold")
            d.extrapolationMode = DirectorWrapMode::Hold;
          else if (m == "Loop")
            d.extrapolationMode = DirectorWrapMode::Loop;
          else
            f.fail("extrapolationMode", "must be None, Hold or Loop");
        }
      });
}

}  // namespace engine
