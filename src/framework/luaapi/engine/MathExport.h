#pragma once
// Pieces shared by the math value exports (Math_lua.cpp, Shapes_lua.cpp).
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

#include "engine/Time.h"
#include "engine/math/Mathf.h"

namespace vastmoor::exports {

// printf-style text of up to four floats, for __tostring; never cut short.
inline std::string text(const char* format, float a, float b, float c = 0, float d = 0) {
  const int n = std::snprintf(nullptr, 0, format, a, b, c, d);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, format, a, b, c, d);
  return s;
}

// SmoothDamp's velocity goes in and comes back out, after the value.
template <class V>
auto smoothDamp(V (*f)(V, V, V&, float, float, float)) {
  return [f](V current, V target, V velocity, float smoothTime, std::optional<float> maxSpeed,
             std::optional<float> deltaTime) {
    V out = f(current, target, velocity, smoothTime, maxSpeed.value_or(engine::Mathf::Infinity),
              deltaTime.value_or(engine::Time::current().deltaTime()));
    return std::make_tuple(out, velocity);
  };
}

}  // namespace vastmoor::exports
