/*
 * Turns a controller's JSON into checked parameters, states and transitions, and answers which
 * clip a state plays. parse() reads parameters, then states, then transitions, because each later
 * part is checked against the names read before it, and it throws BundleError on the first
 * problem. Clips stay asset paths until clipOf() looks them up among loaded assets. An override
 * forwards base() and clipOf() to the controller it wraps and then swaps the clip by name, so
 * overrides can be stacked.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"

namespace engine {
namespace {

using nlohmann::json;

// A static inside the function is built on first call, so types can be registered during static
// initialisation in whatever order.
std::map<std::string, StateMachineBehaviour::Factory>& behaviourTypes() {
  static std::map<std::string, StateMachineBehaviour::Factory> types;
  return types;
}

// An optional key may be absent, which gives "", but a value of another type throws even then. A
// required key may still hold an empty string.
std::string text(const json& obj, const char* key, const std::string& where, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) throw BundleError(where + ": \"" + key + "\" is missing");
    return {};
  }
  if (!it->is_string()) throw BundleError(where + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

// Whole numbers written as 1.0 are floating point to the JSON library and are refused.
int integer(const json& v, const std::string& where) {
  if (!v.is_number_integer()) throw BundleError(where + " must be an integer");
  const auto i = v.get<std::int64_t>();
  // Tested on the unsigned value, because a huge one changes sign as int64: 18446744073709551615
  // would become -1 and pass the range test below.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    throw BundleError(where + " is out of range");
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
    throw BundleError(where + " is out of range");
  return static_cast<int>(i);
}

// The range is checked as a double before narrowing, so 1e39, beyond what a float holds, throws
// and does not reach the cast.
float number(const json& obj, const char* key, float def, const std::string& where) {
  auto it = obj.find(key);
  if (it == obj.end()) return def;
  if (!it->is_number()) throw BundleError(where + ": \"" + key + "\" must be a number");
  const double v = it->get<double>();
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw BundleError(where + ": \"" + key + "\" must be finite");
  return static_cast<float>(v);
}

ConditionMode modeFrom(const std::string& s, const std::string& where) {
  if (s == "Equals") return ConditionMode::Equals;
  if (s == "NotEqual") return ConditionMode::NotEqual;
  if (s == "Greater") return ConditionMode::Greater;
  if (s == "Less") return ConditionMode::Less;
  throw BundleError(where + ": unknown condition mode \"" + s + "\" (Equals, NotEqual, Greater, Less)");
}

// Returns a reference into obj, or to a static empty array when the key is absent, so callers can
// loop without a null check. The reference is good while obj lives.
const json& arrayOf(const json& obj, const char* key, const std::string& where) {
  static const json empty = json::array();
  auto it = obj.find(key);
  if (it == obj.end()) return empty;
  if (!it->is_array()) throw BundleError(where + ": \"" + key + "\" must be an array");
  return *it;
}

}  // namespace

// Greater and Less are strict: with threshold 3, Greater fails at 3 and holds at 4.
bool AnimatorCondition::holds(int value) const {
  switch (mode) {
    case ConditionMode::Equals: return value == threshold;
    case ConditionMode::NotEqual: return value != threshold;
    case ConditionMode::Greater: return value > threshold;
    case ConditionMode::Less: return value < threshold;
  }
  return false;
}

void StateMachineBehaviour::Register(const std::string& type, Factory factory) {
  if (factory)
    behaviourTypes()[type] = std::move(factory);
  else
    behaviourTypes().erase(type);
}

// The factory gets the whole description, so it can read the integer fields. Replacing a
// registration affects later calls and leaves existing instances as they are.
std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(const BehaviourDesc& desc) {
  auto it = behaviourTypes().find(desc.type);
  return it == behaviourTypes().end() ? nullptr : it->second(desc);
}

AnimatorController AnimatorController::parse(std::string name, std::string_view src, const std::string& file) {
  // Parsing without exceptions gives a discarded value on bad syntax, so the error can be thrown
  // as a BundleError naming the file.
  json j = json::parse(src, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw BundleError(file + ": an animator controller must be a JSON object");
  AnimatorController c(std::move(name));
  if (auto p = j.find("parameters"); p != j.end()) {
    if (!p->is_object()) throw BundleError(file + ": \"parameters\" must be an object of integers");
    for (const auto& [k, v] : p->items()) c.parameters[k] = integer(v, file + ": parameter \"" + k + "\"");
  }
  for (const auto& s : arrayOf(j, "states", file)) {
    if (!s.is_object()) throw BundleError(file + ": each state must be an object");
    AnimatorStateDesc st;
    st.name = text(s, "name", file + ": a state", true);
    const std::string where = file + ": state \"" + st.name + "\"";
    if (st.name.empty()) throw BundleError(file + ": a state's name must not be empty");
    // Lookups return the first state of a name, so a second one could not be reached.
    if (c.state(st.name)) throw BundleError(where + " is named twice");
    // A null clip counts as no clip. For a non-object value the end iterator stands for "not
    // found", so the test below stops before reading it.
    if (auto cl = s.find("clip"); cl != s.end() && !cl->is_null()) {
      auto ref = cl->is_object() ? cl->find("$asset") : cl->end();
      if (ref == cl->end() || !ref->is_string() || ref->get<std::string>().empty())
        throw BundleError(where + ": \"clip\" must be {\"$asset\": path}");
      st.clip = ref->get<std::string>();
    }
    // Zero and negative speeds are accepted; the animator's time then stands still or runs
    // backwards.
    st.speed = number(s, "speed", 1.0f, where);
    for (const auto& b : arrayOf(s, "behaviours", where)) {
      if (!b.is_object()) throw BundleError(where + ": each behaviour must be an object");
      BehaviourDesc d;
      d.type = text(b, "type", where + ": a behaviour", true);
      // Each field beside the type becomes an integer setting: {"type": "Hit", "damage": 3} gives
      // ints["damage"] = 3.
      for (const auto& [k, v] : b.items())
        if (k != "type") d.ints[k] = integer(v, where + ": behaviour field \"" + k + "\"");
      st.behaviours.push_back(std::move(d));
    }
    c.states.push_back(std::move(st));
  }
  c.defaultState = text(j, "defaultState", file, false);
  // Without states the default stays empty, and the animator then enters none.
  if (c.defaultState.empty() && !c.states.empty()) c.defaultState = c.states.front().name;
  if (!c.defaultState.empty() && !c.state(c.defaultState))
    throw BundleError(file + ": the default state \"" + c.defaultState + "\" is not a state");
  for (const auto& t : arrayOf(j, "transitions", file)) {
    if (!t.is_object()) throw BundleError(file + ": each transition must be an object");
    AnimatorTransition tr;
    tr.from = text(t, "from", file + ": a transition", true);
    // "any" is a reserved word here, stored as the empty name that Animator::Advance looks for.
    if (tr.from == "any") tr.from.clear();
    tr.to = text(t, "to", file + ": a transition", true);
    const std::string where =
        file + ": transition \"" + (tr.from.empty() ? "any" : tr.from) + "\" -> \"" + tr.to + "\"";
    if (!tr.from.empty() && !c.state(tr.from)) throw BundleError(where + ": no state \"" + tr.from + "\"");
    if (!c.state(tr.to)) throw BundleError(where + ": no state \"" + tr.to + "\"");
    for (const auto& cd : arrayOf(t, "conditions", where)) {
      if (!cd.is_object()) throw BundleError(where + ": each condition must be an object");
      AnimatorCondition cond;
      cond.parameter = text(cd, "parameter", where, true);
      // Animator::GetInteger gives 0 for an unknown parameter, so a misspelt name would otherwise
      // be compared as 0 without notice.
      if (!c.parameters.count(cond.parameter)) throw BundleError(where + ": no parameter \"" + cond.parameter + "\"");
      cond.mode = modeFrom(text(cd, "mode", where, true), where);
      auto th = cd.find("threshold");
      if (th == cd.end()) throw BundleError(where + ": a condition needs a \"threshold\"");
      cond.threshold = integer(*th, where + ": \"threshold\"");
      tr.conditions.push_back(std::move(cond));
    }
    // The key's presence turns the exit time on. Values above 1 are useful, since normalised time
    // is not wrapped: 2.5 waits for two and a half clip lengths.
    if (t.contains("exitTime")) {
      tr.hasExitTime = true;
      tr.exitTime = number(t, "exitTime", 1.0f, where);
    }
    // With neither, the transition would fit at every step, as an empty condition list counts as
    // fulfilled.
    if (tr.conditions.empty() && !tr.hasExitTime) throw BundleError(where + ": needs conditions or an \"exitTime\"");
    c.transitions.push_back(std::move(tr));
  }
  return c;
}

// The pointer goes into the states vector, so adding or removing states can invalidate it.
const AnimatorStateDesc* AnimatorController::state(const std::string& n) const {
  for (const auto& s : states)
    if (s.name == n) return &s;
  return nullptr;
}

std::vector<std::string> AnimatorController::clipPaths() const {
  std::vector<std::string> out;
  for (const auto& s : states)
    if (!s.clip.empty() && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
  return out;
}

// Looked up on each call and not cached, so a clip loaded later is found. The cast gives null when
// the asset is of another type.
AnimationClip* AnimatorController::clipOf(const AnimatorStateDesc& s) const {
  return s.clip.empty() ? nullptr : dynamic_cast<AnimationClip*>(AssetBundle::FindLoadedAsset(s.clip));
}

std::vector<AnimationClip*> AnimatorController::animationClips() const {
  std::vector<AnimationClip*> out;
  for (const auto& s : states)
    if (AnimationClip* c = clipOf(s); c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// A null controller is allowed: base() and clipOf() then give null, which the animator treats as
// having no controller.
AnimatorOverrideController::AnimatorOverrideController(RuntimeAnimatorController* controller)
    : RuntimeAnimatorController(controller ? controller->name() + " (override)" : std::string("override")),
      inner_(controller) {}

void AnimatorOverrideController::SetOverride(const std::string& n, AnimationClip* clip) {
  if (clip)
    overrides_[n] = clip;
  else
    overrides_.erase(n);
}

AnimationClip* AnimatorOverrideController::GetOverride(const std::string& n) const {
  auto it = overrides_.find(n);
  return it == overrides_.end() ? nullptr : it->second.get();
}

const AnimatorController* AnimatorOverrideController::base() const {
  RuntimeAnimatorController* in = inner_.get();
  return in ? in->base() : nullptr;
}

// The wrapped controller answers first and its clip's name is the key, so a clip that is not
// loaded cannot be overridden. In a stack, if the inner override turns "walk" into "limp", the
// outer one must override "limp"; an entry for "walk" has no effect there.
AnimationClip* AnimatorOverrideController::clipOf(const AnimatorStateDesc& s) const {
  RuntimeAnimatorController* in = inner_.get();
  AnimationClip* original = in ? in->clipOf(s) : nullptr;
  if (!original) return nullptr;
  AnimationClip* o = GetOverride(original->name());
  return o ? o : original;
}

std::vector<AnimationClip*> AnimatorOverrideController::animationClips() const {
  std::vector<AnimationClip*> out;
  const AnimatorController* b = base();
  if (!b) return out;
  // Uses this object's clipOf() over the base's states, so replacements are listed. Duplicates are
  // tested after replacing, as two clips may share one replacement.
  for (const auto& s : b->states)
    if (AnimationClip* c = clipOf(s); c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

}  // namespace engine
