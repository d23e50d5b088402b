#pragma once
// Constants shared by the cameras and the UI event controller.
#include <cstdint>
#include <limits>

namespace vastmoor {

struct Config {
  static constexpr float CameraPadding = 0.5f;
  static constexpr float maxNum = std::numeric_limits<float>::max();
  static constexpr float size = 110.0f;
  static constexpr int32_t gridCellNum = 5;
  static constexpr int32_t seaGridNum = 100;
};

}  // namespace vastmoor
