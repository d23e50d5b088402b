#pragma once
// Fires the events of the playing clip at their times, once per loop, to the scripts' receivers
// (by name, or by number when the event has one). Clip events the engine sends as messages
// named "AnimationEvent" arrive the same way. Main thread only.
#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"
#include "framework/anim/AnimationData.h"

namespace vastmoor {

class AnimationEventRecv : public engine::Cloneable<AnimationEventRecv> {
 public:
  using EventMap = std::map<std::string, AnimationEventInfo>;

  AnimationEventRecv() = default;
  // The copy points at its own event maps.
  AnimationEventRecv(const AnimationEventRecv& other);

  float _maxTime = 0.0f;
  float _curTime = 0.0f;
  std::string _animation;
  std::function<void(std::string)> _callback;
  std::function<void(int)> _intCallback;
  std::map<std::string, EventMap> eventList;

  // Throws std::invalid_argument when the clip has an event of that name already (the first stays).
  void AddEvent(const std::string& animation, const std::string& eventName, float time, int eventId);
  void SetMaxAnimationTime(const std::string& animation, float maxTime);
  void SetLuaCallback(std::function<void(std::string)> cb) { _callback = std::move(cb); }
  void SetLuaIntCallback(std::function<void(int)> cb) { _intCallback = std::move(cb); }
  void AnimationEvent(const std::string& name);
  void AnimationEvent(int id);

  // Null when the current clip has no events.
  EventMap* currentEventInfo() const { return _currentEventInfo; }
  // The per-frame step with the frame time dt.
  void Step(float dt);

  void Update() override;
  void OnDestroy() override;
  bool OnMessage(const std::string& method, const std::string& text) override;

 private:
  void reselect();
  EventMap* _currentEventInfo = nullptr;
};

}  // namespace vastmoor
