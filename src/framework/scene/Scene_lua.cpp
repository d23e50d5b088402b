// WorldManager, SceneUIManager, HolderPoint, MountData and mData for the scripts, the clip-list
// animation component under Engine, and the component types descriptions may name.
#include <cstdint>
#include <string>

#include "engine/anim/Animation.h"
#include "framework/boot/TaskProxy.h"
#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/SingletonExport.h"
#include "framework/scene/HolderPoint.h"
#include "framework/scene/MountData.h"
#include "framework/scene/SceneUIManager.h"
#include "framework/scene/WorldManager.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Declared here by hand; OpenSceneLuaApi calls it as its last step.
void OpenBaseObjectLuaApi(luabind::State& state);

namespace {

// The component registrations take no Lua state and are made once per process: the lambda runs
// only when the static is first initialised, so opening the API for a second state passes it by.
void registerComponents() {
  static const bool registered = [] {
    RegisterLuaComponentType<engine::Animation>("Animation");
    RegisterLuaComponentType<HolderPoint>("HolderPoint");
    RegisterLuaComponentType<MountData>("MountData");
    // After the lines above, which register the names without fields.
    engine::Animation::Register();
    HolderPoint::Register();
    MountData::Register();
    return true;
  }();
  (void)registered;
}

// Binds the clip-list animation classes inside the Engine namespace: first the two enumerations,
// then the clip and the state, then the component that brings them together.
void exportAnimation(luabind::Scope& m) {
  using engine::Animation;
  using engine::AnimationState;
  auto ns = m.beginNamespace("Engine");
  // In these chains a doc or params call describes the entry just before it, so a new entry must
  // go in after the texts of the previous one. As an example of how Default resolves: a state and
  // a component both on Default, with a clip set to Loop, play as a loop.
  ns.enumeration<engine::WrapMode>("WrapMode")
      .doc("What a clip does past its end")
      .value("Default", engine::WrapMode::Default)
      .doc("The component's mode, else the clip's, else Once")
      .value("Once", engine::WrapMode::Once)
      .doc("Stops at the end and rewinds")
      .value("Loop", engine::WrapMode::Loop)
      .doc("Starts again from the beginning")
      .value("PingPong", engine::WrapMode::PingPong)
      .doc("Plays back and forth")
      .value("ClampForever", engine::WrapMode::ClampForever)
      .doc("Holds the last pose and keeps playing")
      .endEnum();
  ns.enumeration<engine::PlayMode>("PlayMode")
      .doc("Which clips Play stops; every clip shares one layer, so both stop all others")
      .value("StopSameLayer", engine::PlayMode::StopSameLayer)
      .doc("Stops the clips of the played clip's layer (here: all others)")
      .value("StopAll", engine::PlayMode::StopAll)
      .doc("Stops all other clips")
      .endEnum();
  // These properties have a getter and no setter, so a script reads a clip but does not alter it
  // through them. To change how a clip plays, a script uses the speed, time and wrapMode of its
  // AnimationState.
  ns.beginClass<engine::AnimationClip, engine::Object>("AnimationClip")
      .doc("A clip from a bundle: length, frame rate, wrap mode, events and transform curves")
      .property("length", [](engine::AnimationClip& c) { return c.length; })
      .doc("Seconds")
      .property("frameRate", [](engine::AnimationClip& c) { return c.frameRate; })
      .doc("Frames per second")
      .property("wrapMode", [](engine::AnimationClip& c) { return c.wrapMode; })
      .doc("Engine.WrapMode")
      .property("legacy", [](engine::AnimationClip& c) { return c.legacy; })
      .doc("Whether the clip-list component plays it")
      .endClass();
  // The fields are live playback values, while name, clip and length are read through getters
  // alone. time and normalizedTime are two views of one position: at time 3 in a looping clip of 2
  // seconds, normalizedTime is 1.5, one full pass and half of the next.
  ns.beginClass<AnimationState>("AnimationState")
      .doc("One named clip of an Animation with its own playback")
      .property("name", &AnimationState::name)
      .doc("The state's name")
      .property("clip", &AnimationState::clip)
      .doc("The clip, or nil once unloaded")
      .property("length", &AnimationState::length)
      .doc("The clip's length in seconds")
      .field("speed", &AnimationState::speed)
      .doc("Playback speed (1 normal)")
      .field("time", &AnimationState::time)
      .doc("Seconds played, counting on past the length while looping")
      .property("normalizedTime", &AnimationState::normalizedTime, &AnimationState::setNormalizedTime)
      .doc("time / length")
      .field("weight", &AnimationState::weight)
      .doc("Blend weight")
      .field("wrapMode", &AnimationState::wrapMode)
      .doc("Engine.WrapMode of this state")
      .field("enabled", &AnimationState::enabled)
      .doc("Whether the state plays")
      .endClass();
  // Play, CrossFade, Stop and AddClip have one lambda per argument count, because a pointer to a
  // member function carries no default arguments. The shorter forms leave the missing values to
  // the C++ side: CrossFade with a name alone takes its fade time from there, so the 0.3 in the
  // text must be kept in step with it.
  ns.beginClass<Animation, engine::Behaviour>("Animation")
      .doc("The clip-list animation component: named clip states played, stopped and cross-faded")
      .field("clip", &Animation::clip)
      .doc("The default clip")
      .field("playAutomatically", &Animation::playAutomatically)
      .doc("Plays the default clip when enabled")
      .field("wrapMode", &Animation::wrapMode)
      .doc("Engine.WrapMode of states that have none")
      .property("isPlaying", &Animation::isPlaying)
      .doc("Whether any clip plays")
      .methodOverloads(
          "Play", [](Animation& a) { return a.Play(); },
          [](Animation& a, const std::string& name) { return a.Play(name); },
          [](Animation& a, const std::string& name, engine::PlayMode mode) { return a.Play(name, mode); })
      .doc("Plays the default or the named clip, stopping the others; false without such a clip")
      .params({"animation", "mode"})
      .methodOverloads(
          "CrossFade", [](Animation& a, const std::string& name) { return a.CrossFade(name); },
          [](Animation& a, const std::string& name, float fade) { return a.CrossFade(name, fade); },
          [](Animation& a, const std::string& name, float fade, engine::PlayMode mode) {
            return a.CrossFade(name, fade, mode);
          })
      .doc("Fades the named clip in and the others out over fadeLength seconds (0.3 by default)")
      .params({"animation", "fadeLength", "mode"})
      .methodOverloads(
          "Stop", [](Animation& a) { a.Stop(); }, [](Animation& a, const std::string& name) { a.Stop(name); })
      .doc("Stops and rewinds every clip, or the named one")
      .params({"name"})
      .method("IsPlaying", &Animation::IsPlaying)
      .doc("Whether the named clip plays")
      .params({"name"})
      .method("Sample", &Animation::Sample)
      .doc("Applies the playing clips at their current times")
      .method("GetState", &Animation::GetState)
      .doc("The state of that name, or nil")
      .params({"name"})
      .method("GetClipCount", &Animation::GetClipCount)
      .doc("How many clip states there are")
      .methodOverloads(
          "AddClip", [](Animation& a, engine::AnimationClip* c) { a.AddClip(c); },
          [](Animation& a, engine::AnimationClip* c, const std::string& name) { a.AddClip(c, name); })
      .doc("Adds a state for the clip, under its own name or the one given")
      .params({"clip", "newName"})
      .method("RemoveClip", &Animation::RemoveClip)
      .doc("Removes the named state")
      .params({"name"})
      .endClass();
  ns.endNamespace();
}

}  // namespace

// Registers the component types and then binds the classes to the given state. Only the animation
// classes go under Engine; the ones bound directly on m stay at the top level. With several
// states, the bindings are made for each one, the component registration just once.
void OpenSceneLuaApi(luabind::State& state) {
  registerComponents();
  luabind::Module m(state);
  exportAnimation(m);

  using W = WorldManager;
  // Kept in a variable instead of a single chain, because exportBoth takes the class binding as an
  // argument.
  auto w = m.beginClass<W>("WorldManager");
  // IsInWorld and EnteringWorld are added twice, on the instance and on the class. The class
  // versions go through W::Instance(), so a script can read WorldManager.IsInWorld without
  // fetching the instance first.
  w.doc("Scene entry by id from the bundle \"scenes/\" + id + \".ab\", and scene loading by name")
      .staticProperty("Instance", &W::Instance)
      .doc("The one instance")
      .property("IsInWorld", &W::IsInWorld)
      .doc("True once a scene entered by id has finished loading")
      .property("EnteringWorld", &W::EnteringWorld)
      .doc("Cleared when an entry completes")
      .staticProperty("IsInWorld", [] { return W::Instance().IsInWorld(); })
      .doc("True once a scene entered by id has finished loading")
      .staticProperty("EnteringWorld", [] { return W::Instance().EnteringWorld(); })
      .doc("Cleared when an entry completes");
  // By the rules in these texts, id 2015 is a scene of kind 2 and comes from the bundle
  // "scenes/2015.ab".
  exportBoth(w, "EnterWorld", &W::EnterWorld,
             "Enters the scene of that id (its kind is id / 1000) and then calls back with the id; the id asked "
             "for last is answered at once",
             {"sceneId", "callBack"});
  exportBoth(w, "EnterSingleScene", &W::EnterSingleScene,
             "Loads the scene of a decimal name (no bundle) and calls back with the name; another name is an error",
             {"sceneName", "callBack"});
  exportBoth(w, "DisposeScene", &W::DisposeScene, "Clears IsInWorld", {"sceneType"});
  // Bound by hand because the member returns a task that something has to run. The lambda passes
  // it to TaskProxy and returns nothing, so the script learns of the end through its callback and
  // not from a return value.
  w.method("LoadSingleScene", [](W& self, const std::string& name, W::NameCallback cb) {
     TaskProxy::Run(self.LoadSingleScene(name, std::move(cb)), "WorldManager");
   })
      .doc("Starts loading the named scene (no bundle) on TaskProxy; calls back with the name")
      .params({"sceneName", "callBack"});
  // The same call on the class itself, using W::Instance(). A change to one of the two belongs in
  // the other as well.
  w.function("LoadSingleScene", [](const std::string& name, W::NameCallback cb) {
     TaskProxy::Run(W::Instance().LoadSingleScene(name, std::move(cb)), "WorldManager");
   })
      .doc("Starts loading the named scene (no bundle) on TaskProxy; calls back with the name")
      .params({"sceneName", "callBack"});
  w.endClass();

  using U = SceneUIManager;
  // Has, Count and ResetForTests are not offered to scripts.
  auto u = m.beginClass<U>("SceneUIManager");
  u.doc("One repositioning callback per BaseObject (\"BaseObject\" + uid), run after camera pans and zooms")
      .staticProperty("Instance", &U::Instance)
      .doc("The one instance");
  // The C++ side throws std::invalid_argument for a duplicate, so a script that wants to replace a
  // callback has to unregister the key first.
  exportBoth(u, "Register", &U::Register, "Adds a callback under a key; a key already present is an error",
             {"uid", "callback"});
  exportBoth(u, "Unregister", &U::Unregister, "Removes the key if present", {"uid"});
  // A callback may register and unregister keys during this call; a key added meanwhile waits for
  // the next ApplyAll.
  exportBoth(u, "ApplyAll", &U::ApplyAll, "Calls every registered callback, in key order");
  u.endClass();

  // registerComponents makes the component type known by name; this binding gives scripts its
  // members.
  m.beginClass<HolderPoint, engine::Behaviour>("HolderPoint")
      .doc("Names an attachment point on a model template for the scripts")
      .field("holderName", &HolderPoint::holderName)
      .doc("The point's name")
      .field("index", &HolderPoint::index)
      .doc("The point's number")
      .endClass();

  // The one class bound in this function with a constructor, so scripts can build samples of their
  // own.
  m.beginClass<mData>("mData")
      .byValue()
      .doc("One sample of a mount table")
      .constructors<luabind::Ctor<>>()
      .doc("A sample at time 0 and the origin")
      .field("animationName", &mData::animationName)
      .doc("The animation it belongs to")
      .field("time", &mData::time)
      .doc("Its time in seconds (kept; samples are chosen by position)")
      .field("pos", &mData::pos)
      .doc("Local position")
      .field("r", &mData::r)
      .doc("Local rotation")
      .field("scale", &mData::scale)
      .doc("Local scale")
      .endClass();

  // The keys of dic join the point's number and the animation's name without a separator: point 0
  // and animation "run" give "0run". nowAnimation, time and maxTime describe one playback
  // together, which setNowAnimation starts. The hold of 7/120 s is about 0.058 s.
  m.beginClass<MountData, engine::Behaviour>("MountData")
      .doc("Mount points (children \"mountPoint\" + i) placed each frame from text tables, following the animation")
      .field("mountTexts", &MountData::mountTexts)
      .doc("One mount table per point")
      .field("dic", &MountData::dic)
      .doc("decimal(point) + animation name -> that point's samples")
      .field("mountPoints", &MountData::mountPoints)
      .doc("The created mount points, in table order")
      .field("nowAnimation", &MountData::nowAnimation)
      .doc("The animation now playing, or nil")
      .field("time", &MountData::time)
      .doc("Seconds since the animation was set")
      .field("maxTime", &MountData::maxTime)
      .doc("Length of the animation now playing")
      .method("setNowAnimation", &MountData::setNowAnimation)
      .doc("Starts an animation of that length; the first sample holds for 7/120 s")
      .params({"n", "max"})
      .endClass();

  // One call to OpenSceneLuaApi thus opens the BaseObject API for the same state too.
  OpenBaseObjectLuaApi(state);
}

}  // namespace vastmoor
