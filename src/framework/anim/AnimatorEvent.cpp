/*
 * Runs a clock for each started key and calls the key's handler as the clock passes its event
 * time. Starting sets the clock at once, while stopping only queues the key, and the next Step
 * removes it before advancing the others. A key may run without an event and an event may exist
 * without its key running; Step joins the two by name.
 */
#include "framework/anim/AnimatorEvent.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/Time.h"
#include "engine/assets/ComponentRegistry.h"

namespace vastmoor {

void AnimatorEvent::addEvent(float time, const std::string& animatorKey, std::function<void(std::string)> func) {
  if (eventObjList.count(animatorKey))
    throw std::invalid_argument("AnimatorEvent.addEvent: duplicate key \"" + animatorKey + "\"");
  eventObjList[animatorKey] = AnimatorEventObj{time, animatorKey, std::move(func), 0};
}

void AnimatorEvent::removeEvent(const std::string& animatorKey) { eventObjList.erase(animatorKey); }

void AnimatorEvent::startAnimator(const std::string& animatorKey, bool isOverride) {
  auto queued = std::find(removeList.begin(), removeList.end(), animatorKey);
  // A key queued for removal counts as stopped, so a start right after a stop sets its clock to
  // zero even without isOverride, and the erase below withdraws the stop.
  const bool running = animatorTimeDic.count(animatorKey) != 0 && queued == removeList.end();
  if (!isOverride && running) return;
  animatorTimeDic[animatorKey] = 0.0f;
  removeList.erase(std::remove(removeList.begin(), removeList.end(), animatorKey), removeList.end());
  if (std::find(keyList.begin(), keyList.end(), animatorKey) == keyList.end()) keyList.push_back(animatorKey);
}

void AnimatorEvent::stopAnimator(const std::string& animatorKey) {
  if (std::find(removeList.begin(), removeList.end(), animatorKey) == removeList.end())
    removeList.push_back(animatorKey);
}

void AnimatorEvent::Step(float dt) {
  for (const std::string& key : removeList) {
    animatorTimeDic.erase(key);
    keyList.erase(std::remove(keyList.begin(), keyList.end(), key), keyList.end());
  }
  removeList.clear();
  // A handler may start, stop or drop keys: walk a copy and skip keys no longer running.
  const std::vector<std::string> keys = keyList;
  for (const std::string& key : keys) {
    auto t = animatorTimeDic.find(key);
    if (t == animatorTimeDic.end()) continue;
    t->second += dt;
    auto e = eventObjList.find(key);
    if (e == eventObjList.end()) continue;
    // For time 0.5 the thresholds are 0.5, 1.5, 2.5 and so on, with at most one passed per Step.
    if (t->second > e->second.time + static_cast<float>(e->second.zhengshu)) {
      ++e->second.zhengshu;
      // Copied, because the handler may remove its own event and so destroy the stored function
      // while it runs.
      auto func = e->second.func;
      if (func) func(key);
    }
  }
}

void AnimatorEvent::FixedUpdate() { Step(engine::Time::current().fixedDeltaTime()); }

void AnimatorEvent::Register() {
  engine::ComponentRegistry::Register("AnimatorEvent", [] { return std::make_unique<AnimatorEvent>(); });
}

}  // namespace vastmoor
