/*
 * Blends colours and converts them to bytes, where toColor32 goes through Color32::From to toByte
 * for each channel.
 */
#include "engine/math/Color.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace engine {
namespace {

// NaN passes the clamp and does not convert: it counts as 0.
std::uint8_t toByte(float v) {
  // In the default rounding mode halves go to the even neighbour: 0.5 scales to 127.5 and becomes
  // 128.
  return std::isnan(v) ? 0 : static_cast<std::uint8_t>(std::nearbyint(Mathf::Clamp01(v) * 255.0f));
}

}  // namespace

Color Color::LerpUnclamped(Color x, Color y, float t) { return x + (y - x) * t; }
Color Color::Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
float Color::maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
Color32 Color::toColor32() const { return Color32::From(*this); }

Color32 Color32::From(Color c) { return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

Color32 Color32::Lerp(Color32 x, Color32 y, float t) {
  t = Mathf::Clamp01(t);
  auto mix = [t](std::uint8_t p, std::uint8_t q) {
    // The cast drops the fraction, unlike toByte: halfway from 0 to 255 is 127.
    return static_cast<std::uint8_t>(static_cast<float>(p) + (static_cast<float>(q) - static_cast<float>(p)) * t);
  };
  return {mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
}

}  // namespace engine
