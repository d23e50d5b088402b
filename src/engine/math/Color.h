/*
 * Holds a colour as four floats for arithmetic or four bytes for compact storage, with conversions
 * both ways. The float operators treat alpha like the other channels and never clamp, so values
 * may leave 0..1 until Color32::From brings them back. Brace initialisers depend on the member
 * order r, g, b, a.
 */
#pragma once
// Colours as floats (Color, 0..1) and as bytes (Color32).
#include <cstdint>

#include "engine/math/Vector4.h"

namespace engine {

// Declared early so that Color can name it as a return type.
struct Color32;

struct Color {
  // A default colour is opaque black, not clear().
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  // Not the plain 1, 1, 0: green is a little lower and blue a little higher.
  static constexpr Color yellow() { return {1, 0.921568632f, 0.0156862754f, 1}; }
  static constexpr Color cyan() { return {0, 1, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color grey() { return gray(); }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  static Color Lerp(Color x, Color y, float t);
  static Color LerpUnclamped(Color x, Color y, float t);
  // The weights add up to 1, so white gives 1; alpha is ignored.
  float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  float maxColorComponent() const;
  Vector4 toVector4() const { return {r, g, b, a}; }
  Color32 toColor32() const;
};

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  static Color32 Lerp(Color32 x, Color32 y, float t);
  // Channels clamped to 0..1 and rounded.
  static Color32 From(Color c);
  Color toColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

// Alpha is added too: red() + green() has alpha 2.
inline Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
inline Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
inline Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
inline Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
inline Color operator*(float s, Color x) { return x * s; }
inline Color operator/(Color x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
// As strict as Vector4's own comparison, while the Color32 one below is exact.
inline bool operator==(Color x, Color y) { return x.toVector4() == y.toVector4(); }
inline bool operator!=(Color x, Color y) { return !(x == y); }
inline bool operator==(Color32 x, Color32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
inline bool operator!=(Color32 x, Color32 y) { return !(x == y); }

}  // namespace engine
