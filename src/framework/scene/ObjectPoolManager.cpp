/*
 * Hands out scene objects by key and takes them back, moving each between an idle list and an
 * in-use map. GetObjFromPool reuses an idle object or loads the template, whose arrival leads to
 * makeInstance; either way the object's ObjectPoolItem starts a countdown that ends in RecycleObj.
 * A flag per key, set by a request and dropped by ClearAll, decides whether a finished load may
 * still create an object.
 */
#include "framework/scene/ObjectPoolManager.h"

#include <algorithm>
#include <vector>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Prefab.h"
#include "framework/assets/ABManager.h"
#include "framework/scene/ObjectPoolItem.h"

namespace vastmoor {

ObjectPoolManager& ObjectPoolManager::GetInstance() {
  static ObjectPoolManager* instance = new ObjectPoolManager();  // outlives every scene and the Lua state
  return *instance;
}

void ObjectPoolManager::GetObjFromPool(const std::string& abName, const std::string& templateName, float aliveTime,
                                       ObjectCallback callBack) {
  const std::string& key = templateName;
  // The flag belongs to the key, not to one request: makeInstance reads it when the template
  // arrives.
  isCanInstance[key] = true;
  if (auto it = pool.find(key); it != pool.end()) {
    Idle& idle = it->second;
    // Destroyed by others, or about to be at the end of this frame.
    while (!idle.list.empty() && (!idle.list.front() || idle.list.front()->isDestroyPending())) idle.list.pop_front();
    if (!idle.list.empty()) {
      engine::GameObject* obj = idle.list.front().get();
      auto* item = obj->GetComponent<ObjectPoolItem>();
      if (!item) item = obj->AddComponent<ObjectPoolItem>();
      item->aliveTime = aliveTime;
      item->keyName = key;
      // Active before StartObj, because the countdown is a task of the component and ends with
      // deactivation.
      obj->SetActive(true);
      obj->transform()->SetParent(nullptr);
      item->StartObj();
      idle.list.pop_front();
      poolUsed[key][obj->GetInstanceID()] = obj;
      // Last, when the lists are already up to date, so the callback may itself request or recycle
      // objects.
      if (callBack) callBack(obj);
      return;
    }
  }
  // The closure holds its own copy of key, which is only a reference here and may be gone when the
  // load ends.
  ABManager::Instance().LoadSingleObject(
      abName, templateName, [this, key, abName, aliveTime, callBack = std::move(callBack)](engine::Object* asset) {
        makeInstance(key, abName, aliveTime, asset, callBack);
      });
}

void ObjectPoolManager::makeInstance(const std::string& key, const std::string& abName, float aliveTime,
                                     engine::Object* asset, const ObjectCallback& callBack) {
  if (auto it = isCanInstance.find(key); it == isCanInstance.end() || !it->second) return;
  engine::GameObject* obj = nullptr;
  if (auto* prefab = dynamic_cast<engine::Prefab*>(asset))
    obj = prefab->Instantiate();
  else if (auto* original = dynamic_cast<engine::GameObject*>(asset))
    obj = engine::GameObject::Instantiate(*original);
  else {
    engine::Log::error("ObjectPoolManager.GetObjFromPool: \"" + key + "\" in \"" + abName +
                       "\" is not an object template");
    return;
  }
  if (!obj) return;  // the template could not be built; its error is logged
  poolUsed[key][obj->GetInstanceID()] = obj;
  auto* item = obj->AddComponent<ObjectPoolItem>();
  item->keyName = key;
  item->aliveTime = aliveTime;
  // One counter serves all keys: if key A gets poolItem0, the next new object is poolItem1 even
  // under key B.
  obj->setName(mObjName + std::to_string(mObjIndex));
  ++mObjIndex;
  obj->SetActive(true);
  item->StartObj();
  if (callBack) callBack(obj);
}

void ObjectPoolManager::RecycleObj(engine::GameObject* obj, const std::string& keyName) {
  engine::Ref<engine::GameObject> ref(obj);
  if (!ref) {
    engine::Log::error("ObjectPoolManager.RecycleObj: no object to recycle under \"" + keyName + "\"");
    return;
  }
  // An object handed out is active; only an inactive one can be idle already, so only then is
  // the idle list searched.
  const bool mayBeIdle = !obj->activeSelf();
  obj->SetActive(false);
  Idle& idle = pool[keyName];
  if (!mayBeIdle || std::find(idle.list.begin(), idle.list.end(), ref) == idle.list.end()) idle.list.push_back(ref);
  // An object that was not handed out under keyName has no entry here, and erase then does
  // nothing.
  if (auto used = poolUsed.find(keyName); used != poolUsed.end()) used->second.erase(obj->GetInstanceID());
}

// Works in three passes: the flags go down first, so a load that ends during the clearing makes
// nothing; then objects in use are recycled, which moves them to the idle lists; then the idle
// lists are destroyed, which covers both groups.
void ObjectPoolManager::ClearAll(const std::optional<std::string>& key) {
  std::vector<std::string> keys;
  if (key)
    keys.push_back(*key);
  else
    for (const auto& [k, v] : isCanInstance) keys.push_back(k);
  for (const auto& k : keys) isCanInstance[k] = false;
  for (const auto& k : keys) {
    auto used = poolUsed.find(k);
    if (used == poolUsed.end()) continue;
    // A copy is walked because recycling erases from the original set.
    const auto copy = used->second;
    for (const auto& [id, ref] : copy) {
      if (!ref) continue;
      if (auto* item = ref->GetComponent<ObjectPoolItem>())
        item->Recycle();
      else
        RecycleObj(ref.get(), k);
    }
    // Drops the entries of dead objects, which the loop passed over.
    poolUsed[k].clear();
  }
  for (const auto& k : keys) {
    auto it = pool.find(k);
    if (it == pool.end()) continue;
    for (const auto& ref : it->second.list)
      if (ref) engine::Object::Destroy(ref.get());
    it->second.list.clear();
  }
}

std::deque<ObjectPoolManager::ObjectRef> ObjectPoolManager::idle(const std::string& key) const {
  auto it = pool.find(key);
  return it == pool.end() ? std::deque<ObjectRef>{} : it->second.list;
}

std::size_t ObjectPoolManager::idleCount(const std::string& key) const {
  auto it = pool.find(key);
  return it == pool.end() ? 0 : it->second.list.size();
}

// Ordered by instance id, not by time handed out; a reference may be to an object destroyed since.
std::vector<ObjectPoolManager::ObjectRef> ObjectPoolManager::inUse(const std::string& key) const {
  std::vector<ObjectRef> out;
  if (auto it = poolUsed.find(key); it != poolUsed.end())
    for (const auto& [id, ref] : it->second) out.push_back(ref);
  return out;
}

// False both for a key never requested and for one cleared since its last request.
bool ObjectPoolManager::canInstance(const std::string& key) const {
  auto it = isCanInstance.find(key);
  return it != isCanInstance.end() && it->second;
}

void ObjectPoolManager::ResetForTests() {
  mObjName = "poolItem";
  mObjIndex = 0;
  pool.clear();
  poolUsed.clear();
  isCanInstance.clear();
}

}  // namespace vastmoor
