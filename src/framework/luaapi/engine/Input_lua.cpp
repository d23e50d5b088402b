// Engine.Input with touches, mouse, keys and the gyroscope, and the KeyCode, TouchPhase and
// TouchType constants. Positions are engine screen pixels, origin at the bottom left.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using engine::Input;
using engine::KeyCode;
using engine::ScreenPoint;
using engine::Touch;
using engine::Vector2;

// The gyroscope as scripts reach it: Input.gyro.
struct Gyroscope {
  // Hands out the address of one object that is built on the first call and lives until the
  // program exits. It has no fields: the gyroscope's state stays in the current Input, and this
  // object only gives scripts something to hang the properties on.
  static Gyroscope* instance() {
    static Gyroscope g;
    return &g;
  }
};

// Looks the Input up again on every call. The bindings below are registered once but run much
// later, so a reference kept at registration would not follow a change of the current Input.
Input& input() { return Input::current(); }
// Turns the input code's ScreenPoint into the Vector2 that scripts work with; x and y go over as
// they are, with no scaling or flip.
Vector2 v2(ScreenPoint p) { return {p.x, p.y}; }

// KeyCode is filled by a loop over the engine's own name table, while TouchPhase and TouchType are
// listed by hand, so a new enumerator in those two reaches scripts only when it is added here as
// well.
void exportConstants(luabind::Scope& ns) {
  // Kept in a variable, unlike the chained enumerations below, because the loop adds its values
  // one at a time.
  auto keys = ns.enumeration<KeyCode>("KeyCode");
  keys.doc("Key and mouse button codes");
  // Walks every integer from 0 up to and including Mouse6. A key code numbered above Mouse6 would
  // not be exported, so this bound has to move if the enumeration grows past it.
  for (int code = 0; code <= static_cast<int>(KeyCode::Mouse6); ++code) {
    std::string name(engine::keyCodeName(static_cast<KeyCode>(code)));
    // The codes need not be contiguous: a number without a name yields an empty string and is
    // skipped, so scripts see named codes only.
    if (!name.empty()) keys.value(name.c_str(), static_cast<KeyCode>(code)).doc("A key code");
  }
  keys.endEnum();

  using engine::TouchPhase;
  ns.enumeration<TouchPhase>("TouchPhase")
      .doc("What a finger did this frame")
      .value("Began", TouchPhase::Began)
      .doc("Went down")
      .value("Moved", TouchPhase::Moved)
      .doc("Moved")
      .value("Stationary", TouchPhase::Stationary)
      .doc("Stayed down without moving")
      .value("Ended", TouchPhase::Ended)
      .doc("Lifted")
      .value("Canceled", TouchPhase::Canceled)
      .doc("Taken away by the system")
      .endEnum();

  using engine::TouchType;
  ns.enumeration<TouchType>("TouchType")
      .doc("What touched the screen")
      .value("Direct", TouchType::Direct)
      .doc("A finger on the screen")
      .value("Indirect", TouchType::Indirect)
      .doc("A remote pointer")
      .value("Stylus", TouchType::Stylus)
      .doc("A pen")
      .endEnum();
}

// Touch is exported by value. Its three positions are ScreenPoints, so they go through getters
// that convert them and have no setter; the remaining members are bound directly as fields.
void exportTouch(luabind::Scope& ns) {
  ns.beginClass<Touch>("Touch")
      .doc("One finger's state this frame")
      .byValue()
      .field("fingerId", &Touch::fingerId)
      .doc("The finger's id while it is down")
      .property("position", [](const Touch& t) { return v2(t.position); })
      .doc("Screen pixels, origin bottom left")
      .property("deltaPosition", [](const Touch& t) { return v2(t.deltaPosition); })
      .doc("Movement since the previous frame")
      .property("rawPosition", [](const Touch& t) { return v2(t.rawPosition); })
      .doc("Where the finger went down")
      .field("phase", &Touch::phase)
      .doc("A TouchPhase number")
      .field("tapCount", &Touch::tapCount)
      .doc("Taps in a row")
      .field("deltaTime", &Touch::deltaTime)
      .doc("Seconds since the previous change")
      .field("type", &Touch::type)
      .doc("A TouchType number")
      .field("pressure", &Touch::pressure)
      .doc("How hard it presses")
      .field("maximumPossiblePressure", &Touch::maximumPossiblePressure)
      .doc("The largest pressure the device reports")
      .field("radius", &Touch::radius)
      .doc("Contact radius in pixels")
      .field("radiusVariance", &Touch::radiusVariance)
      .doc("Accuracy of the radius")
      .field("altitudeAngle", &Touch::altitudeAngle)
      .doc("Pen altitude in radians")
      .field("azimuthAngle", &Touch::azimuthAngle)
      .doc("Pen azimuth in radians")
      .endClass();

  // The getters and the setter ignore the object they are called on and go to input(), so enabling
  // the gyroscope through any handle changes the one shared setting.
  ns.beginClass<Gyroscope>("Gyroscope")
      .doc("The device's gyroscope")
      .property(
          "enabled", [](const Gyroscope&) { return input().gyroEnabled(); },
          [](Gyroscope&, bool on) { input().setGyroEnabled(on); })
      .doc("Whether it reports")
      .property("attitude",
                [](const Gyroscope&) {
                  // Copied component by component into the engine's Quaternion, the type exported
                  // to scripts; w goes last, as its constructor expects.
                  auto a = input().gyroAttitude();
                  return engine::Quaternion{a.x, a.y, a.z, a.w};
                })
      .doc("The device's orientation")
      .property("rotationRateUnbiased",
                [](const Gyroscope&) {
                  auto r = input().gyroRotationRateUnbiased();
                  return engine::Vector3{r.x, r.y, r.z};
                })
      .doc("Rotation rate in radians per second")
      .endClass();
}

// Everything here is static: scripts write Input.touchCount or Input.GetKey(key) and never hold an
// Input. The key queries have two overloads, one for a KeyCode and one for a key's name.
void exportInput(luabind::Scope& ns) {
  ns.beginClass<Input>("Input")
      .doc("This frame's touches, mouse, keys and gyroscope")
      .staticProperty("touchCount", [] { return input().touchCount(); })
      .doc("Fingers down this frame")
      .function("GetTouch",
                [](int index) {
                  // The result is empty when there is no such touch. With two fingers down the
                  // valid indices are 0 and 1, and asking for 2 raises "Input.GetTouch: index 2
                  // out of range (2 touches)".
                  auto t = input().GetTouch(index);
                  if (!t)
                    throw std::out_of_range("Input.GetTouch: index " + std::to_string(index) + " out of range (" +
                                            std::to_string(input().touchCount()) + " touches)");
                  // Returns a copy, so a script that keeps the touch keeps the values of this
                  // call.
                  return *t;
                })
      .doc("Touch number index (0-based); an error past touchCount")
      .params({"index"})
      .staticProperty("touches",
                      [] {
                        // Built anew on each read of Input.touches, so a script that loops over it
                        // should read the property once and keep the result.
                        std::vector<Touch> all;
                        // Dereferences without a check, relying on GetTouch to have a touch for
                        // each index below touchCount.
                        for (int i = 0; i < input().touchCount(); ++i) all.push_back(*input().GetTouch(i));
                        return all;
                      })
      .doc("Every touch of this frame")
      .staticProperty("touchSupported", [] { return true; })
      .doc("Whether touches are delivered")
      .staticProperty("mousePresent", [] { return true; })
      .doc("Whether a mouse is delivered")
      .staticProperty("mousePosition",
                      [] {
                        // Widened to a Vector3 with z 0, while touch positions are Vector2;
                        // scripts that mix the two have to convert.
                        auto p = input().mousePosition();
                        return engine::Vector3{p.x, p.y, 0};
                      })
      .doc("The pointer in screen pixels (z is 0)")
      .staticProperty("mouseScrollDelta", [] { return v2(input().mouseScrollDelta()); })
      .doc("Wheel movement this frame")
      .function("GetMouseButton", [](int b) { return input().GetMouseButton(b); })
      .doc("Whether button b (0 left, 1 right, 2 middle) is held")
      .params({"button"})
      .function("GetMouseButtonDown", [](int b) { return input().GetMouseButtonDown(b); })
      .doc("Whether button b went down this frame")
      .params({"button"})
      .function("GetMouseButtonUp", [](int b) { return input().GetMouseButtonUp(b); })
      .doc("Whether button b went up this frame")
      .params({"button"})
      .overloads(
          "GetKey", [](KeyCode k) { return input().GetKey(k); },
          [](std::string_view name) { return input().GetKey(name); })
      .doc("Whether the key (a KeyCode or its name) is held")
      .params({"key"})
      .overloads(
          "GetKeyDown", [](KeyCode k) { return input().GetKeyDown(k); },
          [](std::string_view name) { return input().GetKeyDown(name); })
      .doc("Whether the key went down this frame")
      .params({"key"})
      .overloads(
          "GetKeyUp", [](KeyCode k) { return input().GetKeyUp(k); },
          [](std::string_view name) { return input().GetKeyUp(name); })
      .doc("Whether the key went up this frame")
      .params({"key"})
      .staticProperty("anyKey", [] { return input().anyKey(); })
      .doc("Whether any key or button is held")
      .staticProperty("anyKeyDown", [] { return input().anyKeyDown(); })
      .doc("Whether any key or button went down this frame")
      .staticProperty("gyro", &Gyroscope::instance)
      .doc("The gyroscope")
      .endClass();
}

}  // namespace

// Adds the input classes and constants to the Engine namespace of this state. The vectors and
// quaternions they return are the classes OpenMathExports registers.
void OpenInputExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  exportConstants(ns);
  exportTouch(ns);
  // Returns Touch and Gyroscope objects, whose classes exportTouch has just described.
  exportInput(ns);
}

}  // namespace vastmoor::exports
