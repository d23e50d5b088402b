#pragma once
// Timed events of animator keys: once a key is started, its event fires `time` seconds in and again
// every second after, counted in physics steps. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace vastmoor {

struct AnimatorEventObj {
  float time = 0.0f;
  std::string key;
  std::function<void(std::string)> func;
  int zhengshu = 0;  // cycles already fired
};

class AnimatorEvent : public engine::Cloneable<AnimatorEvent> {
 public:
  std::map<std::string, AnimatorEventObj> eventObjList;
  std::map<std::string, float> animatorTimeDic;
  std::vector<std::string> keyList;
  std::vector<std::string> removeList;

  // Throws std::invalid_argument for a key that already has an event.
  void addEvent(float time, const std::string& animatorKey, std::function<void(std::string)> func);
  void removeEvent(const std::string& animatorKey);
  void startAnimator(const std::string& animatorKey, bool isOverride);
  void stopAnimator(const std::string& animatorKey);
  // One physics step of `dt` seconds (FixedUpdate passes the engine's fixed step).
  void Step(float dt);

  void FixedUpdate() override;

  static void Register();
};

}  // namespace vastmoor
