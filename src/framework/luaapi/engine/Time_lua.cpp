// Engine.Time: the frame clock of the running engine.
#include "engine/Time.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::Time;

// Publishes the engine's frame clock to Lua as Engine.Time, a class made of static properties, so
// scripts use it without creating an instance. A read or write goes from Lua through a small
// lambda to Time::current(), which is asked again on each access, so the bindings hold no pointer
// to a clock. The settings fixedDeltaTime, timeScale and maximumDeltaTime also have a setter; the
// other properties have a getter alone.
void OpenTimeExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // The order of this chain matters: a doc call follows the property it describes, so a new
  // property goes in together with its own doc, before endClass. The setters take a float and hand
  // it on as given, so any limit on the value is up to Time.
  ns.beginClass<Time>("Time")
      .doc("The frame clock; headless runs advance by a fixed step")
      .staticProperty("time", [] { return Time::current().time(); })
      .doc("Scaled game time in seconds")
      .staticProperty("deltaTime", [] { return Time::current().deltaTime(); })
      .doc("Scaled seconds since the previous frame (the fixed step inside FixedUpdate)")
      .staticProperty("unscaledTime", [] { return Time::current().unscaledTime(); })
      .doc("Game time without the time scale")
      .staticProperty("unscaledDeltaTime", [] { return Time::current().unscaledDeltaTime(); })
      .doc("Seconds since the previous frame without the time scale")
      .staticProperty("fixedTime", [] { return Time::current().fixedTime(); })
      .doc("Time of the latest fixed step")
      .staticProperty(
          "fixedDeltaTime", [] { return Time::current().fixedDeltaTime(); },
          [](float v) { Time::current().setFixedDeltaTime(v); })
      .doc("Seconds between fixed steps")
      .staticProperty("timeSinceLevelLoad", [] { return Time::current().timeSinceLevelLoad(); })
      .doc("Scaled seconds since the scene was loaded")
      .staticProperty("realtimeSinceStartup", [] { return Time::current().realtimeSinceStartup(); })
      .doc("Wall-clock seconds since the start")
      .staticProperty("frameCount", [] { return Time::current().frameCount(); })
      .doc("Frames begun so far")
      .staticProperty(
          "timeScale", [] { return Time::current().timeScale(); }, [](float v) { Time::current().setTimeScale(v); })
      .doc("How fast game time runs; 0 pauses it")
      .staticProperty(
          "maximumDeltaTime", [] { return Time::current().maximumDeltaTime(); },
          [](float v) { Time::current().setMaximumDeltaTime(v); })
      .doc("The longest frame step game time takes")
      .staticProperty("inFixedTimeStep", [] { return Time::current().inFixedTimeStep(); })
      .doc("Whether a fixed step is running")
      .endClass();
}

}  // namespace vastmoor::exports
