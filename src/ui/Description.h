/*
 * Turns JSON members into numbers, strings, vectors and colours. Each reader tests the JSON type
 * before converting, and find gives end() on a node that is not an object, so neither case throws.
 * Pair and ColorOf take all parts or none: one bad part gives the whole fallback.
 */
#pragma once
// Lenient readers for package description nodes: the package parser has already checked the
// types, so a wrong or missing member simply gives the default here.
#include <string>

#include <nlohmann/json.hpp>

#include "ui/Types.h"

namespace ui::desc {

inline float Num(const nlohmann::json& n, const char* key, float fallback) {
  auto it = n.find(key);
  return it != n.end() && it->is_number() ? it->get<float>() : fallback;
}

inline int Int(const nlohmann::json& n, const char* key, int fallback) {
  auto it = n.find(key);
  // 2.0 is a JSON float and gives the fallback; 2 is accepted.
  return it != n.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

inline bool Bool(const nlohmann::json& n, const char* key, bool fallback) {
  auto it = n.find(key);
  return it != n.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

inline std::string Str(const nlohmann::json& n, const char* key, const std::string& fallback = {}) {
  auto it = n.find(key);
  return it != n.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A pair member such as "pivot": [0.5, 0.5].
inline Vec2 Pair(const nlohmann::json& n, const char* key, Vec2 fallback) {
  auto it = n.find(key);
  if (it == n.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
    return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// "#rrggbb" or "#rrggbbaa".
inline Color ColorOf(const nlohmann::json& n, const char* key, Color fallback) {
  std::string s = Str(n, key);
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return fallback;
  // Reads the two digits at i, so "1f" gives 1 * 16 + 15 = 31; -1 marks a character that is no hex
  // digit.
  auto hex = [&](size_t i) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      char c = s[k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  // Without an alpha pair a is 255, so "#ff8000" becomes 1, 128 / 255 (about 0.502), 0 and 1.
  int r = hex(1), g = hex(3), b = hex(5), a = s.size() == 9 ? hex(7) : 255;
  if (r < 0 || g < 0 || b < 0 || a < 0) return fallback;
  return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
}

}  // namespace ui::desc
