/*
 * Runs the alive-time countdown of a pooled object as a task and hands the object back to
 * ObjectPoolManager when that ends or Recycle is called earlier.
 */
#include "framework/scene/ObjectPoolItem.h"

#include "engine/GameObject.h"
#include "framework/scene/ObjectPoolManager.h"

namespace vastmoor {

void ObjectPoolItem::Awake() {
  if (!transform()->parent()) engine::GameObject::DontDestroyOnLoad(gameObject());
}

void ObjectPoolItem::Recycle() {
  if (autoRec) StopTask(autoRec);
  autoRec = {};
  ObjectPoolManager::GetInstance().RecycleObj(gameObject(), keyName);
}

void ObjectPoolItem::StartObj() { autoRec = StartTask(countdown(aliveTime)); }

engine::Task ObjectPoolItem::countdown(float seconds) {
  // Even a time of 0 waits one frame.
  if (seconds > 0.0f)
    co_await engine::WaitForSeconds{seconds};
  else
    co_await engine::NextFrame{};
  Recycle();
}

}  // namespace vastmoor
