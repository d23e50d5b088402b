#pragma once
// A marker of the current trail: its object, where it stands and the marker's number.
#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

struct ShowObj {
  engine::Ref<engine::GameObject> obj;
  engine::Vector3 points;
  std::int32_t index = 0;
};

}  // namespace vastmoor
