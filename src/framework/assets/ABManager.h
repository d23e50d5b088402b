#pragma once
// Loads asset bundles with their dependencies and hands out their assets.
#include <cstdint>
#include <functional>

#include "framework/boot/Singleton.h"

namespace vastmoor {

class ABManager : public Singleton<ABManager> {
public:
  // Stores the bundle data offset and starts the manifest load on TaskProxy; callBack runs
  // on the main thread when that load ends, whatever its outcome.
  void Init(std::function<void()> callBack);

  uint64_t offset() const { return _offset; }

private:
  friend class Singleton<ABManager>;
  ABManager() = default;

  int32_t _maxLoadNum = 10;
  uint64_t _offset = 0;
};

}  // namespace vastmoor
