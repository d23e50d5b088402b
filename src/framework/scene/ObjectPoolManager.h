#pragma once
// Keeps instances of object templates per key (the template's asset name): hands out an idle
// one when it can, loads the template through ABManager and makes a new one otherwise, and
// takes each back when its alive time runs out or when it is recycled. Instances survive scene
// loads. Main thread only.
//
// Objects destroyed by others while in the pool (for example with a parent they were put
// under) are skipped and forgotten: reuse takes the oldest live idle object, ClearAll passes
// them by.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace vastmoor {

class ObjectPoolManager {
 public:
  using ObjectCallback = std::function<void(engine::GameObject*)>;
  using ObjectRef = engine::Ref<engine::GameObject>;

  static ObjectPoolManager& GetInstance();
  ObjectPoolManager(const ObjectPoolManager&) = delete;
  ObjectPoolManager& operator=(const ObjectPoolManager&) = delete;

  // Name prefix and running counter of new instances: poolItem0, poolItem1, ...
  std::string mObjName = "poolItem";
  int32_t mObjIndex = 0;

  // An active instance to callBack: at once from the idle ones, else after the template loads.
  // Never calls back when the template cannot be loaded, is not an object template, or the
  // key was cleared while it loaded.
  void GetObjFromPool(const std::string& abName, const std::string& templateName, float aliveTime,
                      ObjectCallback callBack);
  // Deactivates obj and makes it idle under keyName. An object already idle under that key
  // is not added again, so that two requests never get the same object.
  void RecycleObj(engine::GameObject* obj, const std::string& keyName);
  // Destroys every object of key (of every key ever requested without one) and cancels the
  // loads still pending for them.
  void ClearAll(const std::optional<std::string>& key);

  // The idle objects of key, oldest first, and the objects handed out (for tests and tools).
  std::deque<ObjectRef> idle(const std::string& key) const;
  std::vector<ObjectRef> inUse(const std::string& key) const;
  std::size_t idleCount(const std::string& key) const;
  bool canInstance(const std::string& key) const;

  // Back to a fresh process's state (tests); the objects are left alone.
  void ResetForTests();

 private:
  ObjectPoolManager() = default;

  struct Idle {
    std::deque<ObjectRef> list;  // oldest first
  };
  void makeInstance(const std::string& key, const std::string& abName, float aliveTime, engine::Object* asset,
                    const ObjectCallback& callBack);

  std::map<std::string, Idle> pool;
  // The in-use set of each key, by instance id (the set's value is always true: it is left out).
  std::map<std::string, std::map<int, ObjectRef>> poolUsed;
  std::map<std::string, bool> isCanInstance;
};

}  // namespace vastmoor
