// Engine.Tween, Engine.Ease and Engine.LoopType. A tween reaches Lua as a small handle that is
// copied by value; its setters return the handle for chaining:
//   Engine.Tween.Move(t, Engine.Vector3(1, 2, 3), 0.5):SetEase(Engine.Ease.OutBack):OnComplete(done)
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Transform.h"
#include "engine/math/Color.h"
#include "engine/tween/Tween.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

namespace tw = engine::tween;
using engine::Transform;
using engine::Vector3;

namespace {

// Lets Lua start, configure and stop tweens through a small value that wraps the engine's tween
// pointer. The creation functions check the transform, call the engine and wrap the result;
// setters and queries go back through live() to reach the tween and refuse an empty handle.
// Setters return a copy of the handle, which refers to the same tween, so calls can be chained and
// the settings add up. Equality compares the pointers, so a handle equals its copies but not
// another tween with the same settings. Ease numbers are checked and described by helpers that the
// enum registration shares.
struct TweenHandle {
  tw::TweenPtr tween;
  bool operator==(const TweenHandle& o) const { return tween == o.tween; }
};

// The single way from a handle to its tween: methods and properties call it before they touch
// anything, so an empty handle ends in a clear error and not in a null dereference.
tw::Tween& live(const TweenHandle& h) {
  if (!h.tween) throw std::runtime_error("Tween: an empty tween handle");
  return *h.tween;
}

// Runs while the arguments of the engine call are being evaluated, so a nil transform throws
// before a tween is created. where is the bare function name: "Move" gives a message that starts
// with "Tween.Move:".
Transform* needTransform(Transform* t, const char* where) {
  if (!t) throw std::runtime_error(std::string("Tween.") + where + ": the transform is nil or destroyed");
  return t;
}

// Turns a script's number into an ease, leaving the range check to easeFromInt. where is used as
// the full prefix here, so 36 from SetEase reads "Tween:SetEase: ease must be 0 to 35, not 36".
// The limits in the text are written by hand and must follow the ease table.
tw::Ease easeOf(int number, const char* where) {
  auto e = tw::easeFromInt(number);
  if (!e) throw std::runtime_error(std::string(where) + ": ease must be 0 to 35, not " + std::to_string(number));
  return *e;
}

// One line per ease: the curve family and which end it eases.
const char* easeDoc(int number) {
  static const char* const kFamilies[] = {"sine", "quadratic", "cubic", "quartic", "quintic", "exponential",
                                          "circular", "elastic", "overshooting (back)", "bouncing"};
  static const char* const kForms[] = {"in: slow start", "out: slow end", "in-out: slow start and end"};
  // Built once, on the first call, and not changed afterwards. That keeps the c_str() pointers
  // returned below valid for later callers; adding to the vector after the first call could move
  // the strings and leave those pointers dangling.
  static std::vector<std::string> texts = [] {
    std::vector<std::string> t = {"0: unset (plays as OutQuad)", "1: linear"};
    // The number in each text is the vector's size before the push, which is also the index the
    // text will get. Entries 0 and 1 are already there, so family f with form k lands at 2 + 3 * f
    // + k: quadratic (1) with out (1) is 6. Ten families of three fill 2 to 31, and the flashes
    // follow at 32 to 35.
    for (int f = 0; f < 10; ++f)
      for (const char* form : kForms) t.push_back(std::to_string(t.size()) + ": " + kFamilies[f] + ", " + form);
    const char* flashes[] = {"flash: blinks along the way", "in-flash", "out-flash", "in-out-flash"};
    for (const char* fl : flashes) t.push_back(std::to_string(t.size()) + ": " + fl);
    return t;
  }();
  // A number outside the table yields an empty text instead of reading past the vector's end.
  return number >= 0 && number < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(number)].c_str() : "";
}

}  // namespace

void OpenTweenExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // Kept in a variable, unlike the other enums, because the values are added in a loop and endEnum
  // may be called only after the last of them.
  auto ease = ns.enumeration<tw::Ease>("Ease");
  ease.doc("The ease table: 0 unset (OutQuad), 1 linear, in/out/in-out forms 2-31, flashes 32-35");
  for (int i = 0; i < tw::kEaseCount; ++i) {
    // Dereferenced without a test, which relies on easeFromInt accepting each number below
    // kEaseCount. Names come from the engine and texts from easeDoc, so a new ease also needs a
    // text there.
    const tw::Ease e = *tw::easeFromInt(i);
    ease.value(tw::easeName(e), e).doc(easeDoc(i));
  }
  ease.endEnum();
  ns.enumeration<tw::LoopType>("LoopType")
      .doc("How a looping tween starts each loop")
      .value("Restart", tw::LoopType::Restart)
      .doc("From the start again")
      .value("Yoyo", tw::LoopType::Yoyo)
      .doc("Back and forth")
      .endEnum();

  using H = TweenHandle;
  // The functions below capture wrap by value because they outlive this call; a reference to this
  // local would dangle once the exports are open.
  const auto wrap = [](tw::TweenPtr t) { return H{std::move(t)}; };
  ns.beginClass<H>("Tween")
      .byValue()
      .doc("A value driven over time with an ease, delay, loops and callbacks")
      .function("Move",
                [wrap](Transform* t, Vector3 to, float d) { return wrap(tw::Move(needTransform(t, "Move"), to, d)); })
      .doc("World position to `to` over d seconds")
      .params({"transform", "to", "duration"})
      .function("LocalMove", [wrap](Transform* t, Vector3 to,
                                    float d) { return wrap(tw::LocalMove(needTransform(t, "LocalMove"), to, d)); })
      .doc("Local position to `to` over d seconds")
      .params({"transform", "to", "duration"})
      .function("Rotate",
                [wrap](Transform* t, Vector3 e, float d) { return wrap(tw::Rotate(needTransform(t, "Rotate"), e, d)); })
      .doc("World rotation to Euler degrees over d seconds, the shortest way")
      .params({"transform", "toEuler", "duration"})
      .function("LocalRotate", [wrap](Transform* t, Vector3 e,
                                      float d) { return wrap(tw::LocalRotate(needTransform(t, "LocalRotate"), e, d)); })
      .doc("Local rotation to Euler degrees over d seconds, the shortest way")
      .params({"transform", "toEuler", "duration"})
      .overloads(
          "Scale",
          [wrap](Transform* t, Vector3 to, float d) { return wrap(tw::Scale(needTransform(t, "Scale"), to, d)); },
          [wrap](Transform* t, float to, float d) {
            // A single factor is spread over the three axes, so 2 scales to (2, 2, 2).
            return wrap(tw::Scale(needTransform(t, "Scale"), {to, to, to}, d));
          })
      .doc("Local scale to a vector or a uniform factor over d seconds")
      .params({"transform", "to", "duration"})
      .overloads(
          "To",
          [wrap](std::function<float()> get, std::function<void(float)> set, float to, float d) {
            return wrap(tw::To(std::move(get), std::move(set), to, d));
          },
          [wrap](std::function<engine::Color()> get, std::function<void(engine::Color)> set, engine::Color to,
                 float d) { return wrap(tw::To(std::move(get), std::move(set), to, d)); })
      .doc("A number or colour read with get at the start and written with set every step")
      .params({"getter", "setter", "to", "duration"})
      .function("KillTweensOf",
                [](Transform* t, std::optional<bool> complete) {
                  // Nil is no error here, unlike in the creation functions: there is nothing to
                  // kill, so the count is 0. Without complete the tweens end where they are.
                  return t ? tw::TweenManager::current().Kill(t, complete.value_or(false)) : 0;
                })
      .doc("Kills every tween of the transform (completing them when asked); returns how many")
      .params({"target", "complete"})
      .function(
          "KillAll",
          [](std::optional<bool> complete) { return tw::TweenManager::current().KillAll(complete.value_or(false)); })
      .doc("Kills every tween; returns how many")
      .params({"complete"})
      .function("IsTweening", [](Transform* t) { return t && tw::TweenManager::current().IsTweening(t); })
      .doc("Whether a tween of the transform is in play")
      .params({"target"})
      .method("SetEase",
              [](H& h, int e) {
                // Both checks throw before SetEase is entered, so a bad number leaves the tween's
                // ease as it was.
                live(h).SetEase(easeOf(e, "Tween:SetEase"));
                return h;
              })
      .doc("The ease, by number 0-35 (Engine.Ease)")
      .params({"ease"})
      .method("SetDelay",
              [](H& h, float s) {
                live(h).SetDelay(s);
                return h;
              })
      .doc("Seconds to wait before starting")
      .params({"seconds"})
      .method("SetLoops",
              [](H& h, int loops, std::optional<tw::LoopType> type) {
                // Restart is the default, so SetLoops(3) plays three times, each from the start.
                live(h).SetLoops(loops, type.value_or(tw::LoopType::Restart));
                return h;
              })
      .doc("How many times to play (-1 for ever) and how each loop starts")
      .params({"loops", "type"})
      .method("SetUpdate",
              [](H& h, bool ignoreTimeScale) {
                live(h).SetUpdate(ignoreTimeScale);
                return h;
              })
      .doc("true: run on unscaled time")
      .params({"ignoreTimeScale"})
      .method("OnUpdate",
              [](H& h, std::function<void()> cb) {
                live(h).OnUpdate(std::move(cb));
                return h;
              })
      .doc("Called after every step")
      .params({"cb"})
      .method("OnComplete",
              [](H& h, std::function<void()> cb) {
                live(h).OnComplete(std::move(cb));
                return h;
              })
      .doc("Called once at the end (also when killed with complete)")
      .params({"cb"})
      .method("Kill", [](H& h, std::optional<bool> complete) { live(h).Kill(complete.value_or(false)); })
      .doc("Ends it; with true it jumps to its end and completes")
      .params({"complete"})
      .method("Complete", [](H& h) { live(h).Complete(); })
      .doc("Jumps to its end and completes")
      .property("isActive", [](H& h) { return live(h).active(); })
      .doc("Still in play")
      .property("elapsed", [](H& h) { return live(h).elapsed(); })
      .doc("Seconds played, the delay not counted")
      .property("duration", [](H& h) { return live(h).duration(); })
      .doc("Seconds of one loop")
      .property("completedLoops", [](H& h) { return live(h).completedLoops(); })
      .doc("Loops played to their end")
      .endClass();
}

}  // namespace vastmoor::exports
