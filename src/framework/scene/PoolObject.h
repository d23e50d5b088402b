#pragma once
// A path marker made by the single-battle avatar, with its number and whether a trail uses it.
#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace vastmoor {

struct PoolObject {
  engine::Ref<engine::GameObject> obj;
  std::int32_t index = 0;
  bool isUse = false;
};

}  // namespace vastmoor
