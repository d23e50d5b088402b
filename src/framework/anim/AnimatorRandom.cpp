#include "framework/anim/AnimatorRandom.h"

#include <random>

namespace vastmoor {
namespace {
std::mt19937& generator() {
  static std::mt19937 g(AnimatorRandom::kDefaultSeed);
  return g;
}
}  // namespace

// Our own mapping, not a standard distribution: those differ between libraries.
float AnimatorRandom::Value() { return static_cast<float>(generator()() >> 8) / static_cast<float>((1u << 24) - 1u); }

void AnimatorRandom::Seed(std::uint32_t seed) { generator().seed(seed); }

}  // namespace vastmoor
