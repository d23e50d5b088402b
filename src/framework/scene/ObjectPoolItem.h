#pragma once
// The component on every pooled instance: its pool key, its alive time and the countdown that
// returns it to the pool. The countdown is a task of this component, so it ends when the
// object is deactivated.
#include <string>

#include "engine/Component.h"
#include "engine/Task.h"

namespace vastmoor {

class ObjectPoolItem : public engine::Cloneable<ObjectPoolItem> {
 public:
  ObjectPoolItem() = default;
  // A copy keeps the key and the time, not the countdown.
  ObjectPoolItem(const ObjectPoolItem& other)
      : Cloneable(other), keyName(other.keyName), aliveTime(other.aliveTime) {}

  engine::TaskHandle autoRec;
  std::string keyName;
  float aliveTime = 0.0f;

  const std::string& KeyName() const { return keyName; }
  void setKeyName(std::string k) { keyName = std::move(k); }
  float AliveTime() const { return aliveTime; }
  void setAliveTime(float t) { aliveTime = t; }

  // Stops the countdown if one runs, then returns the object to the pool under keyName.
  void Recycle();
  // Starts a new countdown of aliveTime seconds of game time (the next frame for 0 or less);
  // one already running goes on.
  void StartObj();

  // A root object with an item survives scene loads.
  void Awake() override;

 private:
  engine::Task countdown(float seconds);
};

}  // namespace vastmoor
