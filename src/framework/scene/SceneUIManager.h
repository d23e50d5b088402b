#pragma once
// One repositioning callback per live BaseObject ("BaseObject" + uid), run all at once by the
// fight camera after each pan and zoom and by the world camera after each zoom, so that UI
// labels follow their objects. Main thread only.
#include <functional>
#include <map>
#include <string>

#include "framework/boot/Singleton.h"

namespace vastmoor {

class SceneUIManager : public Singleton<SceneUIManager> {
 public:
  using Callback = std::function<void()>;

  // Throws std::invalid_argument (a duplicate key) when uid is already registered.
  void Register(const std::string& uid, Callback callback);
  void Unregister(const std::string& uid) { dic.erase(uid); }
  // Every callback, in key order. A callback may register or unregister keys: each key
  // registered when the walk began and still registered when its turn comes runs once.
  void ApplyAll();

  bool Has(const std::string& uid) const { return dic.count(uid) != 0; }
  std::size_t Count() const { return dic.size(); }
  void ResetForTests() { dic.clear(); }

 private:
  friend class Singleton<SceneUIManager>;
  SceneUIManager() = default;

  std::map<std::string, Callback> dic;
};

}  // namespace vastmoor
