#pragma once
// The draws of the self-running animators: one seeded generator for the whole client, so a run of
// the same input gives the same clip choices. Tests fix the seed. Main thread only.
#include <cstdint>

namespace vastmoor {

class AnimatorRandom {
 public:
  // Uniform in [0, 1], both ends included.
  static float Value();
  static void Seed(std::uint32_t seed);
  static constexpr std::uint32_t kDefaultSeed = 20261225u;
};

}  // namespace vastmoor
