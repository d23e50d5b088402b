/*
 * Turns the JSON text of an animation clip into an AnimationClip and samples its curves at a given
 * time. Small helpers convert one value or one curve each and throw BundleError, prefixed with the
 * file and clip name, at the first thing they can't accept, so a caller gets a whole clip or none.
 * Events may come in any order because each is inserted by time, while curve keys must already be
 * sorted. Evaluate depends on that order for its binary search.
 */
#include "engine/assets/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleError.h"

namespace engine {
namespace {

// The match is case-sensitive, so "loop" throws just as an unknown word does.
WrapMode wrapFrom(const std::string& s, const std::string& where) {
  if (s == "Default") return WrapMode::Default;
  if (s == "Once") return WrapMode::Once;
  if (s == "Loop") return WrapMode::Loop;
  if (s == "PingPong") return WrapMode::PingPong;
  if (s == "ClampForever") return WrapMode::ClampForever;
  throw BundleError(where + ": unknown wrap mode \"" + s + "\" (Default, Once, Loop, PingPong, ClampForever)");
}

// Only a missing key gives def; a key that is present with null or a string throws.
float number(const nlohmann::json& obj, const char* key, float def, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (!it->is_number()) throw BundleError(where + ": \"" + key + "\" must be a number");
  // As double first: a value past the float range does not convert.
  const double v = it->get<double>();
  // 1e39 is finite as a double but lies beyond the largest float, about 3.4e38, so it is refused
  // here instead of being cast.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw BundleError(where + ": \"" + key + "\" must be finite");
  return static_cast<float>(v);
}

// A missing key gives 0. A number written as 7.0 is a float to the JSON library and throws.
int integer(const nlohmann::json& obj, const char* key, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (!it->is_number_integer()) throw BundleError(where + ": \"" + key + "\" must be an integer");
  // The library stores non-negative integers as unsigned and negative ones as signed, so each is
  // compared in its own type. Reading a huge unsigned value as int64 first could turn it negative
  // and let it pass the upper bound.
  const bool fits = it->is_number_unsigned() ? it->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                             : it->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                   it->get<std::int64_t>() <= std::numeric_limits<int>::max();
  if (!fits) throw BundleError(where + ": \"" + key + "\" is out of range");
  return static_cast<int>(it->get<std::int64_t>());
}

CurveProperty propertyFrom(const nlohmann::json& c, const std::string& where) {
  auto p = c.find("property");
  if (p == c.end() || !p->is_string()) throw BundleError(where + ": a curve needs a \"property\"");
  const std::string s = p->get<std::string>();
  if (s == "position") return CurveProperty::Position;
  if (s == "euler") return CurveProperty::Euler;
  if (s == "scale") return CurveProperty::Scale;
  throw BundleError(where + ": unknown curve property \"" + s + "\" (position, euler, scale)");
}

// A curve without "path" keeps the empty path and so moves the animated object itself; "property"
// and "keys" have no default.
TransformCurve curveFrom(const nlohmann::json& c, const std::string& where) {
  if (!c.is_object()) throw BundleError(where + ": each curve must be an object");
  TransformCurve curve;
  if (auto p = c.find("path"); p != c.end()) {
    if (!p->is_string()) throw BundleError(where + ": a curve's \"path\" must be a string");
    curve.path = p->get<std::string>();
  }
  curve.property = propertyFrom(c, where);
  auto keys = c.find("keys");
  if (keys == c.end() || !keys->is_array() || keys->empty())
    throw BundleError(where + ": a curve needs \"keys\", an array of [time, x, y, z]");
  for (const auto& k : *keys) {
    if (!k.is_array() || k.size() != 4) throw BundleError(where + ": each curve key is [time, x, y, z]");
    float v[4];
    for (int i = 0; i < 4; ++i) {
      if (!k[i].is_number()) throw BundleError(where + ": each curve key is [time, x, y, z]");
      const double d = k[i].get<double>();
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw BundleError(where + ": curve keys must be finite");
      v[i] = static_cast<float>(d);
    }
    // Equal times are allowed and make a step: with inner keys at 1 and 1, time 1 already takes
    // the later value.
    if (!curve.keys.empty() && v[0] < curve.keys.back().time)
      throw BundleError(where + ": curve keys must be in time order");
    curve.keys.push_back({v[0], {v[1], v[2], v[3]}});
  }
  return curve;
}

}  // namespace

Vector3 TransformCurve::Evaluate(float time) const {
  if (keys.empty()) return {};
  // These two returns leave only times between the first and last key, so the search below finds a
  // key that has both itself and a predecessor in range.
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const CurveKey& k) { return t < k.time; });
  auto prev = next - 1;
  const float span = next->time - prev->time;
  // With keys 0 at time 0 and 10 at time 2, time 0.5 gives f = 0.25 and the value 2.5.
  const float f = span > 0 ? (time - prev->time) / span : 1.0f;
  return prev->value + (next->value - prev->value) * f;
}

AnimationClip AnimationClip::parse(std::string name, std::string_view json, const std::string& file) {
  const std::string where = file + ": clip \"" + name + "\"";
  // With exceptions turned off, malformed text comes back as a discarded value, which lets it be
  // reported as a BundleError like other bad input.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");
  AnimationClip clip(std::move(name));
  if (auto n = doc.find("name"); n != doc.end()) {
    if (!n->is_string()) throw BundleError(where + ": \"name\" must be a string");
    clip.setName(n->get<std::string>());
  }
  clip.length = number(doc, "length", 0.0f, where);
  clip.frameRate = number(doc, "frameRate", 30.0f, where);
  // A length of 0, also the default, is accepted; a frame rate of 0 is not.
  if (clip.length < 0 || clip.frameRate <= 0) throw BundleError(where + ": length and frame rate must be positive");
  if (auto w = doc.find("wrapMode"); w != doc.end()) {
    if (!w->is_string()) throw BundleError(where + ": \"wrapMode\" must be a string");
    clip.wrapMode = wrapFrom(w->get<std::string>(), where);
  }
  // A "legacy" that isn't a boolean is ignored and the default of true stays.
  if (auto l = doc.find("legacy"); l != doc.end() && l->is_boolean()) clip.legacy = l->get<bool>();
  if (auto ev = doc.find("events"); ev != doc.end()) {
    if (!ev->is_array()) throw BundleError(where + ": \"events\" must be an array");
    for (const auto& e : *ev) {
      if (!e.is_object()) throw BundleError(where + ": each event must be an object");
      AnimationEvent a;
      a.time = number(e, "time", 0.0f, where);
      auto fn = e.find("functionName");
      if (fn == e.end() || !fn->is_string() || fn->get<std::string>().empty())
        throw BundleError(where + ": an event needs a \"functionName\"");
      a.functionName = fn->get<std::string>();
      if (auto s = e.find("stringParameter"); s != e.end()) {
        if (!s->is_string()) throw BundleError(where + ": \"stringParameter\" must be a string");
        a.stringParameter = s->get<std::string>();
      }
      a.floatParameter = number(e, "floatParameter", 0.0f, where);
      a.intParameter = integer(e, "intParameter", where);
      clip.AddEvent(std::move(a));
    }
  }
  if (auto cv = doc.find("curves"); cv != doc.end()) {
    if (!cv->is_array()) throw BundleError(where + ": \"curves\" must be an array");
    for (const auto& c : *cv) clip.curves.push_back(curveFrom(c, where));
  }
  return clip;
}

// The upper bound places an event after those with the same time, so equal times keep the order
// they were added in: adding 0.5 to 0.2, 0.5, 0.9 puts it at index 2.
void AnimationClip::AddEvent(AnimationEvent e) {
  auto at = std::upper_bound(events.begin(), events.end(), e.time,
                             [](float t, const AnimationEvent& x) { return t < x.time; });
  events.insert(at, std::move(e));
}

}  // namespace engine
