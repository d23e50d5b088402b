#pragma once
// How the single-battle camera moves: after the avatar, or where the player dragged it.
#include <cstdint>

namespace vastmoor {

enum class SBCameraModel : std::int32_t { player = 1, map = 2 };

}  // namespace vastmoor
