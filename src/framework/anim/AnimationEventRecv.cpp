/*
 * Keeps a clock for the current clip and sends that clip's events as the clock passes them.
 * AddEvent fills a map per clip, SetMaxAnimationTime picks the clip and its loop length, and Step
 * advances the clock and sends. The clock isn't wrapped at the end of a loop; the offset of each
 * event grows by the loop length instead.
 */
#include "framework/anim/AnimationEventRecv.h"

#include <stdexcept>
#include <vector>

#include "engine/Ref.h"
#include "engine/Time.h"

namespace vastmoor {

AnimationEventRecv::AnimationEventRecv(const AnimationEventRecv& o)
    : engine::Cloneable<AnimationEventRecv>(o),
      _maxTime(o._maxTime),
      _curTime(o._curTime),
      _animation(o._animation),
      _callback(o._callback),
      _intCallback(o._intCallback),
      eventList(o.eventList) {
  // The other object's pointer leads into its own maps, so the copy has to find its entry again in
  // the copied eventList.
  if (o._currentEventInfo) reselect();
}

void AnimationEventRecv::reselect() {
  auto it = eventList.find(_animation);
  _currentEventInfo = it == eventList.end() ? nullptr : &it->second;
}

void AnimationEventRecv::AddEvent(const std::string& animation, const std::string& eventName, float time, int eventId) {
  EventMap& events = eventList[animation];
  if (events.count(eventName))
    throw std::invalid_argument("AnimationEventRecv.AddEvent: clip \"" + animation + "\" already has an event \"" +
                                eventName + "\"");
  AnimationEventInfo info;
  info.animation = animation;
  info.eventName = eventName;
  info.time = time;
  info.eventId = eventId;
  events.emplace(eventName, std::move(info));
  // The current clip may just have got its first map, which Step would not see while
  // _currentEventInfo is still null.
  if (!_animation.empty()) reselect();
}

void AnimationEventRecv::SetMaxAnimationTime(const std::string& animation, float maxTime) {
  // Naming the same clip again leaves the clock running and only updates the loop length.
  if (animation != _animation) {
    if (auto it = eventList.find(animation); it != eventList.end() && !it->second.empty()) {
      for (auto& [name, e] : it->second) e.zhengshu = 0.0f;
      _curTime = 0.0f;
    }
  }
  _maxTime = maxTime;
  _animation = animation;
  reselect();
}

void AnimationEventRecv::AnimationEvent(const std::string& name) {
  if (_callback) _callback(name);
}

void AnimationEventRecv::AnimationEvent(int id) {
  if (_intCallback) _intCallback(id);
}

void AnimationEventRecv::Step(float dt) {
  if (eventList.empty() || _animation.empty() || !_currentEventInfo) return;
  _curTime += dt;
  // The receivers may add events or switch clips: collect first, by name, then send.
  struct Due {
    std::string name;
    int id;
  };
  std::vector<Due> due;
  // With time 0.5 and _maxTime 2, an event goes out once the clock is past 0.5, its offset becomes
  // 2, and the next firing waits for 2.5; one Step sends an event at most once, however large dt
  // is.
  for (auto& [name, e] : *_currentEventInfo)
    if (_curTime > e.time + e.zhengshu) {
      e.zhengshu += _maxTime;
      due.push_back({e.eventName, e.eventId});
    }
  engine::Ref<AnimationEventRecv> self(this);
  for (const auto& d : due) {
    // A receiver may destroy this component, after which its members must not be touched.
    if (!self) return;
    if (d.id != 0)
      AnimationEvent(d.id);
    else
      AnimationEvent(d.name);
  }
}

void AnimationEventRecv::Update() { Step(engine::Time::current().deltaTime()); }

void AnimationEventRecv::OnDestroy() {
  _callback = nullptr;
  _intCallback = nullptr;
}

bool AnimationEventRecv::OnMessage(const std::string& method, const std::string& text) {
  if (method != "AnimationEvent") return false;
  AnimationEvent(text);
  return true;
}

}  // namespace vastmoor
