// Engine.Keyframe, AnimationCurve, GradientColorKey, GradientAlphaKey, Gradient, ParticleSystem
// (with its enumerations), SpriteAtlas, LightmapData and LightmapSettings. Curves and gradients
// are values: a particle system's curve or gradient read from Lua is a copy, so set it back
// after changing it.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/particles/AnimationCurve.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/SpriteAtlas.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::AnimationCurve;
using engine::Color;
using engine::Gradient;
using engine::GradientAlphaKey;
using engine::GradientColorKey;
using engine::Keyframe;
using engine::ParticleSystem;
using luabind::Ctor;

namespace {

// Key types are registered ahead of the classes that take lists of them: Keyframe before
// AnimationCurve, the two gradient keys before Gradient. In these chains a .doc, .params or
// .overloadParams call describes the entry just before it, so a new entry goes in after the whole
// group of the previous one.
void openCurves(luabind::Scope& ns) {
  // The name lists in overloadParams follow the order of the Ctor list: the empty one for Ctor<>,
  // two names for Ctor<float, float>, four for the last. A constructor added to one list needs its
  // names at the same place in the other.
  ns.beginClass<Keyframe>("Keyframe")
      .doc("A key of an animation curve: time, value and the slopes arriving and leaving")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float>, Ctor<float, float, float, float>>()
      .doc("Keyframe(time, value, inTangent, outTangent); tangents default to 0 (flat)")
      .overloadParams({{}, {"time", "value"}, {"time", "value", "inTangent", "outTangent"}})
      .field("time", &Keyframe::time)
      .doc("Its time on the curve")
      .field("value", &Keyframe::value)
      .doc("The curve's value at time")
      .field("inTangent", &Keyframe::inTangent)
      .doc("Slope arriving at the key")
      .field("outTangent", &Keyframe::outTangent)
      .doc("Slope leaving the key; math.huge holds the value until the next key")
      .endClass();
  // AddKey is overloaded in C++, so two lambdas select the overloads by their parameter types.
  // Indexes shift as keys are inserted in time order: with keys at times 0 and 2, AddKey(1, v)
  // returns 1 and the key at time 2 moves from index 1 to 2, so an index kept from before may name
  // another key. The getter of keys has no declared return type and so returns by value, which is
  // why editing the list it gives leaves the curve alone.
  ns.beginClass<AnimationCurve>("AnimationCurve")
      .doc("Keys joined by cubic Hermite segments, flat before the first and after the last")
      .constructors<Ctor<>, Ctor<std::vector<Keyframe>>>()
      .doc("AnimationCurve() or AnimationCurve({keys})")
      .overloadParams({{}, {"keys"}})
      .function("Linear", &AnimationCurve::Linear)
      .doc("A straight line from (timeStart, valueStart) to (timeEnd, valueEnd)")
      .params({"timeStart", "valueStart", "timeEnd", "valueEnd"})
      .function("Constant", &AnimationCurve::Constant)
      .doc("The value from timeStart to timeEnd")
      .params({"timeStart", "timeEnd", "value"})
      .function("EaseInOut", &AnimationCurve::EaseInOut)
      .doc("An S from (timeStart, valueStart) to (timeEnd, valueEnd) with flat ends")
      .params({"timeStart", "valueStart", "timeEnd", "valueEnd"})
      .method("Evaluate", &AnimationCurve::Evaluate)
      .doc("The curve's value at time (0 without keys)")
      .params({"time"})
      .methodOverloads(
          "AddKey", [](AnimationCurve& c, float t, float v) { return c.AddKey(t, v); },
          [](AnimationCurve& c, const Keyframe& k) { return c.AddKey(k); })
      .doc("Inserts a key in time order and returns its index (0-based); -1 when a key sits at that time")
      .overloadParams({{"time", "value"}, {"key"}})
      .method("RemoveKey", &AnimationCurve::RemoveKey)
      .doc("Removes the key of that index (0-based)")
      .params({"index"})
      .property(
          "keys", [](const AnimationCurve& c) { return c.keys(); },
          [](AnimationCurve& c, std::vector<Keyframe> k) { c.setKeys(std::move(k)); })
      .doc("The keys in time order (a copy; assign a list to replace them)")
      .property("length", &AnimationCurve::length)
      .doc("Number of keys")
      .endClass();

  ns.beginClass<GradientColorKey>("GradientColorKey")
      .doc("A colour of a gradient at a time 0..1")
      .byValue()
      .constructors<Ctor<>, Ctor<Color, float>>()
      .doc("GradientColorKey(color, time); black at 0 without arguments")
      .overloadParams({{}, {"color", "time"}})
      .field("color", &GradientColorKey::color)
      .doc("The colour (its alpha is not used: alpha keys give that)")
      .field("time", &GradientColorKey::time)
      .doc("Where on the gradient, 0..1")
      .endClass();
  // Alpha has keys of its own, so it can change at other times than the colour does. With alpha 1
  // at time 0.5 and alpha 0 at time 1, the linear blend gives 0.5 at time 0.75, whatever the
  // colour keys are.
  ns.beginClass<GradientAlphaKey>("GradientAlphaKey")
      .doc("An alpha of a gradient at a time 0..1")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float>>()
      .doc("GradientAlphaKey(alpha, time); opaque at 0 without arguments")
      .overloadParams({{}, {"alpha", "time"}})
      .field("alpha", &GradientAlphaKey::alpha)
      .doc("The alpha, 0..1")
      .field("time", &GradientAlphaKey::time)
      .doc("Where on the gradient, 0..1")
      .endClass();
  // Both key lists are read-only properties, and SetKeys replaces the two together. To change only
  // the colours, a script passes the present alpha keys back in: g:SetKeys(newColors,
  // g.alphaKeys).
  ns.beginClass<Gradient>("Gradient")
      .doc("Colour and alpha keys blended linearly; white and opaque without keys")
      .constructors<Ctor<>>()
      .doc("A gradient without keys (white and opaque)")
      .method("SetKeys", &Gradient::SetKeys)
      .doc("Replaces the colour and the alpha keys")
      .params({"colorKeys", "alphaKeys"})
      .method("Evaluate", &Gradient::Evaluate)
      .doc("The colour at time 0..1")
      .params({"time"})
      .property("colorKeys", [](const Gradient& g) { return g.colorKeys(); })
      .doc("Its colour keys (a copy; change them with SetKeys)")
      .property("alphaKeys", [](const Gradient& g) { return g.alphaKeys(); })
      .doc("Its alpha keys (a copy; change them with SetKeys)")
      .endClass();
}

// The three enumerations are registered before the class whose fields have their types. Left-out
// optional arguments get their defaults in the lambdas here: Stop() acts as Stop(false) and keeps
// the living particles, and Simulate(2) restarts the system and then advances it 2 seconds.
void openParticles(luabind::Scope& ns) {
  using P = ParticleSystem;
  // The difference shows once the object moves: if it goes 3 units to the right after emitting,
  // Local particles go with it, while World particles stay 3 units behind.
  ns.enumeration<engine::ParticleSystemSimulationSpace>("ParticleSystemSimulationSpace")
      .doc("Where particles live once emitted")
      .value("Local", engine::ParticleSystemSimulationSpace::Local)
      .doc("They move with the system's object")
      .value("World", engine::ParticleSystemSimulationSpace::World)
      .doc("They stay where they were emitted")
      .endEnum();
  // With a parent scaled by 2 and an own local scale of 3, Hierarchy works with 6 and Local with
  // 3.
  ns.enumeration<engine::ParticleSystemScalingMode>("ParticleSystemScalingMode")
      .doc("Which scale a particle system follows")
      .value("Hierarchy", engine::ParticleSystemScalingMode::Hierarchy)
      .doc("The object's whole scale: positions, speeds and sizes")
      .value("Local", engine::ParticleSystemScalingMode::Local)
      .doc("The object's own local scale only")
      .value("Shape", engine::ParticleSystemScalingMode::Shape)
      .doc("The emission shape only")
      .endEnum();
  // The shape decides which size fields count: radius serves Sphere and Cone, angle only Cone, and
  // boxSize only Box. As angle is a half-angle, 30 opens the cone 60 degrees across.
  ns.enumeration<engine::ParticleSystemShapeType>("ParticleSystemShapeType")
      .doc("Where particles are born")
      .value("Sphere", engine::ParticleSystemShapeType::Sphere)
      .doc("Inside a sphere of radius, moving outward")
      .value("Cone", engine::ParticleSystemShapeType::Cone)
      .doc("On a disc of radius, moving along +Z and leaning out by up to angle near the rim")
      .value("Box", engine::ParticleSystemShapeType::Box)
      .doc("Inside a box of boxSize, moving along +Z")
      .endEnum();
  // Some members are bound under two names, such as loop and looping or rateOverTime and
  // emissionRate. Both names point at the same C++ member, so a write through one is read back
  // through the other. Steady emission tends towards rateOverTime times startLifetime living
  // particles: 200 per second living 10 seconds would make 2000, which the default maxParticles
  // holds at 1000. A gravityModifier of 0.5 pulls down at 4.905 units/s².
  ns.beginClass<P, engine::Renderer>("ParticleSystem")
      .doc("Emits, moves, ages and draws particles as camera-facing quads in one draw (\"Particles/Unlit\")")
      .field("duration", &P::duration)
      .doc("Seconds of one emission cycle")
      .field("loop", &P::looping)
      .doc("Emission starts over after duration")
      .field("looping", &P::looping)
      .doc("Same as loop")
      .field("startLifetime", &P::startLifetime)
      .doc("Seconds a particle lives")
      .field("startSpeed", &P::startSpeed)
      .doc("Units per second along the shape's direction")
      .field("startSize", &P::startSize)
      .doc("Width of a particle in units")
      .field("startColor", &P::startColor)
      .doc("Colour a particle is born with, default white")
      .field("gravityModifier", &P::gravityModifier)
      .doc("Share of 9.81 units/s² pulling down")
      .field("simulationSpace", &P::simulationSpace)
      .doc("Where particles live once emitted, default Local")
      .field("scalingMode", &P::scalingMode)
      .doc("Which scale it follows, default Hierarchy")
      .field("maxParticles", &P::maxParticles)
      .doc("Most particles alive at once, default 1000; no more are emitted beyond it")
      .field("playOnAwake", &P::playOnAwake)
      .doc("Starts playing when created, default true")
      .field("simulationSpeed", &P::simulationSpeed)
      .doc("Time scale of the simulation")
      .field("playbackSpeed", &P::simulationSpeed)
      .doc("Same as simulationSpeed")
      .field("randomSeed", &P::randomSeed)
      .doc("Seed of the emission randomness: the same seed repeats the same particles")
      .field("emissionEnabled", &P::emissionEnabled)
      .doc("Whether rateOverTime emits, default true")
      .field("rateOverTime", &P::rateOverTime)
      .doc("Particles per second")
      .field("emissionRate", &P::rateOverTime)
      .doc("Same as rateOverTime")
      .method("AddBurst",
              [](P& p, float time, int count) {
                // Appends without sorting or merging: two calls with the same time leave two
                // entries, and burstCount rises by 2.
                p.bursts.push_back({time, count});
              })
      .doc("Emits count particles when the cycle reaches time")
      .params({"time", "count"})
      .method("ClearBursts", [](P& p) { p.bursts.clear(); })
      .doc("Removes every burst")
      .property("burstCount", [](const P& p) { return static_cast<int>(p.bursts.size()); })
      .doc("Number of bursts")
      .field("shapeEnabled", &P::shapeEnabled)
      .doc("Emits from the shape, default true; off, from the origin along +Z")
      .field("shapeType", &P::shapeType)
      .doc("The emission shape, default Cone")
      .field("radius", &P::radius)
      .doc("Of the sphere and of the cone's base")
      .field("angle", &P::angle)
      .doc("The cone's opening half-angle in degrees")
      .field("boxSize", &P::boxSize)
      .doc("Size of the box shape in units, default (1, 1, 1)")
      .field("colorOverLifetimeEnabled", &P::colorOverLifetimeEnabled)
      .doc("Whether colorOverLifetime tints, default false")
      .property(
          "colorOverLifetime", [](const P& p) { return p.colorOverLifetime; },
          [](P& p, const Gradient& g) {
            // The system stores its own copy, so changing the script's gradient later has no
            // effect until it is assigned again.
            p.colorOverLifetime = g;
            // The flag is false by default, and the gradient would not tint without it. A script
            // that wants the gradient stored but idle must set colorOverLifetimeEnabled to false
            // after this assignment, because assigning turns it on again.
            p.colorOverLifetimeEnabled = true;
          })
      .doc("Tint over a particle's life 0..1 (a copy; assigning one turns it on)")
      .field("sizeOverLifetimeEnabled", &P::sizeOverLifetimeEnabled)
      .doc("Whether sizeOverLifetime sizes, default false")
      .property(
          "sizeOverLifetime", [](const P& p) { return p.sizeOverLifetime; },
          [](P& p, const AnimationCurve& c) {
            // Stored as a copy, like the gradient above. The curve's value is a factor and not a
            // size: with a startSize of 2, a value of 0.5 gives a particle 1 unit wide.
            p.sizeOverLifetime = c;
            p.sizeOverLifetimeEnabled = true;
          })
      .doc("Size factor over a particle's life 0..1 (a copy; assigning one turns it on)")
      .method("Play", &P::Play)
      .doc("Starts (or resumes) emitting")
      .method("Stop", [](P& p, std::optional<bool> clear) { p.Stop(clear.value_or(false)); })
      .doc("Stops emitting; with clear true the living particles go too")
      .params({"clear"})
      .method("Pause", &P::Pause)
      .doc("Freezes emission and particles while playing; Play resumes")
      .method("Clear", &P::Clear)
      .doc("Removes every particle")
      .method("Emit",
              [](P& p, int count) {
                // Rejects a negative count before it reaches the engine, with a message that names
                // the Lua function. A count of 0 is valid and emits nothing.
                if (count < 0) throw std::runtime_error("ParticleSystem.Emit: count must be 0 or more");
                p.Emit(count);
              })
      .doc("Emits count particles now")
      .params({"count"})
      .method("Simulate", [](P& p, float t, std::optional<bool>,
                             std::optional<bool> restart) { p.Simulate(t, restart.value_or(true)); })
      .doc("Advances t seconds (from the start unless restart is false) and pauses")
      .params({"t", "withChildren", "restart"})
      .property("isPlaying", &P::isPlaying)
      .doc("Playing and not paused")
      .property("isPaused", &P::isPaused)
      .doc("Paused")
      .property("isEmitting", &P::isEmitting)
      .doc("Playing, not paused and not stopped")
      .property("isStopped", &P::isStopped)
      .doc("Not playing and no particles left")
      .property("particleCount", &P::particleCount)
      .doc("Particles alive now")
      .property("time", &P::time)
      .doc("Seconds into the current cycle")
      .endClass();
}

void openAtlasAndLightmaps(luabind::Scope& ns) {
  using A = engine::SpriteAtlas;
  ns.beginClass<A, engine::Object>("SpriteAtlas")
      .doc("Named sprites cut from one texture")
      .method("GetSprite",
              [](const A& a, const std::string& name) -> engine::Sprite* {
                // Each call makes a separate sprite, even for a name asked for before, so a script
                // that needs one repeatedly should keep the first it gets.
                auto s = a.GetSprite(name);
                // The script receives a plain pointer, so ownership has to move into
                // keepUntilDestroyed; otherwise the sprite would go away with s when the lambda
                // returns. The test comes first so that an unknown name yields null and is not
                // handed over.
                return s ? engine::keepUntilDestroyed(std::move(s)) : nullptr;
              })
      .doc("A new sprite of that name, nil when the atlas has none")
      .params({"name"})
      .method("GetSprites",
              [](const A& a) {
                std::vector<engine::Sprite*> out;
                // The loop takes a non-const reference because ownership is moved out of each
                // element. The plain pointers collected in out keep the order of the entries.
                for (auto& s : a.GetSprites()) out.push_back(engine::keepUntilDestroyed(std::move(s)));
                return out;
              })
      .doc("A new sprite for every entry, in order")
      .property("spriteCount", &A::spriteCount)
      .doc("Number of named sprites")
      .property("texture", &A::texture)
      .doc("The texture they are cut from; nil while it is not loaded")
      .endClass();

  using D = engine::LightmapData;
  // Entries are values, so changing one that was read from LightmapSettings.lightmaps does not
  // alter the scene. A script changes the entry in its list and then assigns the whole list back.
  // The map properties hand out the plain pointer from the entry's holder and store into that
  // holder when set.
  ns.beginClass<D>("LightmapData")
      .doc("One light map of the scene: its colour map (and direction map)")
      .byValue()
      .constructors<Ctor<>>()
      .doc("An entry without maps")
      .property(
          "lightmapColor", [](const D& d) { return d.lightmapColor.get(); },
          [](D& d, engine::Texture* t) { d.lightmapColor = t; })
      .doc("The colour light map renderers sample")
      .property(
          "lightmapDir", [](const D& d) { return d.lightmapDir.get(); },
          [](D& d, engine::Texture* t) { d.lightmapDir = t; })
      .doc("The direction map (kept for scripts; the lit shader does not read it)")
      .endClass();
  // An empty local type for a table that has only a static property; the data itself stays in
  // engine::LightmapSettings.
  struct LightmapSettingsTable {};
  // The engine's lightmaps() returns a reference, which the setter assigns through; the getter's
  // lambda returns by value, and that makes the copy. Renderers refer to entries by position, so
  // removing the first entry makes every later index n name what was at n + 1.
  ns.beginClass<LightmapSettingsTable>("LightmapSettings")
      .doc("The scene's light maps, which renderers' lightmapIndex name")
      .staticProperty(
          "lightmaps", [] { return engine::LightmapSettings::lightmaps(); },
          [](std::vector<D> list) { engine::LightmapSettings::lightmaps() = std::move(list); })
      .doc("The list (a copy; assign a list of LightmapData to replace it)")
      .endClass();
}

}  // namespace

// ParticleSystem is the one component among these classes, so it alone is registered as a
// component type. ComponentTypeOf needs that for the name "ParticleSystem", and for the class
// table it also needs the class that openParticles binds in this state.
void OpenEffectExports(luabind::State& state) {
  RegisterLuaComponentType<ParticleSystem>("ParticleSystem");
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // Curves and gradients go in before the particle system, whose colorOverLifetime and
  // sizeOverLifetime properties take and return them.
  openCurves(ns);
  openParticles(ns);
  openAtlasAndLightmaps(ns);
}

}  // namespace vastmoor::exports
