#include "engine/assets/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleError.h"

namespace engine {
namespace {

WrapMode wrapFrom(const std::string& s, const std::string& where) {
  if (s == "Default") return WrapMode::Default;
  if (s == "Once") return WrapMode::Once;
  if (s == "Loop") return WrapMode::Loop;
  if (s == "PingPong") return WrapMode::PingPong;
  if (s == "ClampForever") return WrapMode::ClampForever;
  throw BundleError(where + ": unknown wrap mode \"" + s + "\" (Default, Once, Loop, PingPong, ClampForever)");
}

float number(const nlohmann::json& obj, const char* key, float def, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (!it->is_number()) throw BundleError(where + ": \"" + key + "\" must be a number");
  // As double first: a value past the float range does not convert.
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw BundleError(where + ": \"" + key + "\" must be finite");
  return static_cast<float>(v);
}

int integer(const nlohmann::json& obj, const char* key, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (!it->is_number_integer()) throw BundleError(where + ": \"" + key + "\" must be an integer");
  const bool fits = it->is_number_unsigned() ? it->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                             : it->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                   it->get<std::int64_t>() <= std::numeric_limits<int>::max();
  if (!fits) throw BundleError(where + ": \"" + key + "\" is out of range");
  return static_cast<int>(it->get<std::int64_t>());
}

}  // namespace

AnimationClip AnimationClip::parse(std::string name, std::string_view json, const std::string& file) {
  const std::string where = file + ": clip \"" + name + "\"";
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");
  AnimationClip clip(std::move(name));
  if (auto n = doc.find("name"); n != doc.end()) {
    if (!n->is_string()) throw BundleError(where + ": \"name\" must be a string");
    clip.setName(n->get<std::string>());
  }
  clip.length = number(doc, "length", 0.0f, where);
  clip.frameRate = number(doc, "frameRate", 30.0f, where);
  if (clip.length < 0 || clip.frameRate <= 0) throw BundleError(where + ": length and frame rate must be positive");
  if (auto w = doc.find("wrapMode"); w != doc.end()) {
    if (!w->is_string()) throw BundleError(where + ": \"wrapMode\" must be a string");
    clip.wrapMode = wrapFrom(w->get<std::string>(), where);
  }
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
  return clip;
}

void AnimationClip::AddEvent(AnimationEvent e) {
  auto at = std::upper_bound(events.begin(), events.end(), e.time,
                             [](float t, const AnimationEvent& x) { return t < x.time; });
  events.insert(at, std::move(e));
}

}  // namespace engine
