// AnimationControl, AnimationDataManager, AnimationEventRecv and their records for the scripts,
// and the engine's animation state machine and timeline director under Engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/PlayableDirector.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Components.h"
#include "framework/anim/AnimationControl.h"
#include "framework/anim/AnimationControllers.h"
#include "framework/anim/AnimationDataManager.h"
#include "framework/anim/AnimationEventRecv.h"
#include "framework/anim/AnimatorEvent.h"
#include "framework/anim/AnimatorRandom.h"
#include "framework/anim/BackToIdleState.h"
#include "framework/anim/BaseAnimation.h"
#include "framework/anim/TestAnimation.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

// Component registration is shared by the whole process, while the exports further down are made
// for each Lua state. The names registered here are bare: the engine's animator is "Animator" as a
// component, but its class is Engine.Animator for the scripts.
void registerComponents() {
  // The static's initializer is what makes this run once: a second Lua state finds it set and
  // registers nothing again. The value true carries no meaning. If a registration throws, the
  // static stays unset and the next call starts over from the first line.
  static const bool registered = [] {
    RegisterLuaComponentType<engine::Animator>("Animator");
    RegisterLuaComponentType<engine::PlayableDirector>("PlayableDirector");
    RegisterLuaComponentType<AnimationControl>("AnimationControl");
    RegisterLuaComponentType<AnimationEventRecv>("AnimationEventRecv");
    RegisterLuaComponentType<BaseAnimation>("BaseAnimation");
    RegisterLuaComponentType<AnimatorEvent>("AnimatorEvent");
    RegisterLuaComponentType<AnimationController>("AnimationController");
    RegisterLuaComponentType<AnimationController1>("AnimationController1");
    RegisterLuaComponentType<AnimationController2>("AnimationController2");
    RegisterLuaComponentType<AnimationController3>("AnimationController3");
    RegisterLuaComponentType<AnimationController4>("AnimationController4");
    RegisterLuaComponentType<TestAnimation>("TestAnimation");
    // After the lines above, which register the names without fields.
    engine::Animator::Register();
    engine::PlayableDirector::Register();
    // BackToIdleState has no name line in the block above and no script class below.
    // AnimationEventRecv is the reverse case: it has a name line but no registration with fields
    // here.
    BackToIdleState::Register();
    BaseAnimation::Register();
    AnimatorEvent::Register();
    RegisterAnimationControllers();
    TestAnimation::Register();
    // AnimationControl's field reader is written out here instead of in a Register() of its own.
    // The name is the one already used in the first block, so this has to stay below that block.
    // The first function makes the component with its defaults, and the second fills in the stored
    // fields.
    engine::ComponentRegistry::Register(
        "AnimationControl", [] { return std::make_unique<AnimationControl>(); },
        [](engine::Component& c, const engine::ComponentFields& f) {
          // The cast is not checked at run time. It depends on this reader being given only
          // components made by the factory registered next to it, so the two types must change
          // together.
          auto& a = static_cast<AnimationControl&>(c);
          // The member's present value is passed as the fallback, so a field that is not given
          // leaves the member as the constructor set it. Another serialized field needs the same
          // form, or its default would have to be repeated here.
          a.animationCfg = f.getString("animationCfg", a.animationCfg);
          a.prefixName = f.getString("prefixName", a.prefixName);
          a.blendSpeed = f.getFloat("blendSpeed", a.blendSpeed);
        });
    return true;
  }();
  (void)registered;
}

// In these chains a doc() belongs to the entry just before it, and the first one after beginClass
// or enumeration to the type itself; params() names the arguments of the last method. An entry
// inserted between a method and its doc() would take over that text.
void exportEngine(luabind::Scope& m) {
  auto ns = m.beginNamespace("Engine");
  // The base of both controller kinds is declared ahead of the two classes that name it.
  // animationClips has a getter and no setter, so a script cannot assign it.
  ns.beginClass<engine::RuntimeAnimatorController, engine::Object>("RuntimeAnimatorController")
      .doc("What an Animator plays: a controller asset or an override of one")
      .property("animationClips", &engine::RuntimeAnimatorController::animationClips)
      .doc("The clips its states play, in state order (loaded ones only)")
      .endClass();
  ns.beginClass<engine::AnimatorController, engine::RuntimeAnimatorController>("AnimatorController")
      .doc("A state machine asset: integer parameters, states with clips, transitions, state behaviours")
      .endClass();
  // The wrapped controller is read only here, unlike the Animator's property of the same name,
  // which also has a setter. A nil from GetOverride means that the named clip is not replaced, not
  // that the controller lacks such a clip.
  ns.beginClass<engine::AnimatorOverrideController, engine::RuntimeAnimatorController>("AnimatorOverrideController")
      .doc("A controller with some clips replaced, by the replaced clip's name")
      .property("runtimeAnimatorController", &engine::AnimatorOverrideController::runtimeAnimatorController)
      .doc("The controller it wraps")
      .method("GetOverride", &engine::AnimatorOverrideController::GetOverride)
      .doc("The clip standing in for the named one, or nil")
      .params({"name"})
      .endClass();
  using A = engine::Animator;
  // speed is bound straight to the member, so assigning it runs no other code. The controller goes
  // through a setter because changing it must also restart the state machine. SetInteger and Play
  // report an unknown name by returning false, so a misspelt name goes unnoticed unless the script
  // looks at the result. GetInteger gives 0 both for a parameter that is 0 and for one that is
  // absent.
  ns.beginClass<A, engine::Behaviour>("Animator")
      .doc("The animation state machine component: plays its controller's states, switched by integer parameters")
      .field("speed", &A::speed)
      .doc("Playback speed of every state (1 normal)")
      .property("runtimeAnimatorController", &A::runtimeAnimatorController, &A::setRuntimeAnimatorController)
      .doc("The controller it plays; setting one restarts at its default state")
      .method("SetInteger", &A::SetInteger)
      .doc("Sets an integer parameter; false for a parameter the controller lacks")
      .params({"name", "value"})
      .method("GetInteger", &A::GetInteger)
      .doc("An integer parameter (0 when absent)")
      .params({"name"})
      .method("Play", &A::Play)
      .doc("Enters the named state from its start; false for no such state")
      .params({"stateName"})
      .property("currentState", &A::currentState)
      .doc("The name of the state it plays")
      .property("normalizedTime", &A::normalizedTime)
      .doc("Time in the current state as a share of its clip")
      .endClass();
  // A stopped director and one that never started both read as Paused, so the state alone cannot
  // tell a script whether Play would go on or begin again.
  ns.enumeration<engine::PlayState>("PlayState")
      .doc("Whether a timeline director plays")
      .value("Paused", engine::PlayState::Paused)
      .doc("Not playing: paused, stopped or not started")
      .value("Playing", engine::PlayState::Playing)
      .doc("Time runs")
      .endEnum();
  // Only None ends the playing by itself. With a duration of 2 seconds, Hold still reads as
  // Playing after second 2, so a script waiting for the state to change or for the stopped event
  // would wait for good; None reads as Paused from then on.
  ns.enumeration<engine::DirectorWrapMode>("DirectorWrapMode")
      .doc("What a timeline director does at its end")
      .value("Hold", engine::DirectorWrapMode::Hold)
      .doc("Stays at the end, playing")
      .value("Loop", engine::DirectorWrapMode::Loop)
      .doc("Starts again")
      .value("None", engine::DirectorWrapMode::None)
      .doc("Stops (the stopped event fires)")
      .endEnum();
  using D = engine::PlayableDirector;
  // state has no setter, so scripts change it through the four methods. Play covers both cases:
  // after Pause it goes on from the same time, and after Stop it begins at 0 because Stop has
  // rewound.
  ns.beginClass<D, engine::Behaviour>("PlayableDirector")
      .doc("The timeline director: plays, pauses and stops a timeline, with events for each")
      .field("duration", &D::duration)
      .doc("Seconds")
      .field("time", &D::time)
      .doc("Seconds played")
      .field("playOnAwake", &D::playOnAwake)
      .doc("Plays when it starts")
      .field("extrapolationMode", &D::extrapolationMode)
      .doc("Engine.DirectorWrapMode at the end")
      .property("state", &D::state)
      .doc("Engine.PlayState")
      .method("Play", &D::Play)
      .doc("Plays from the start after a stop, or on from a pause")
      .method("Pause", &D::Pause)
      .doc("Pauses")
      .method("Resume", &D::Resume)
      .doc("Plays on from a pause")
      .method("Stop", &D::Stop)
      .doc("Stops and rewinds")
      .endClass();
  // Closes Engine before the caller goes on with the same module, whose remaining classes are
  // declared outside the namespace.
  ns.endNamespace();
}

void exportRecords(luabind::Scope& m) {
  // Both numbers are positions on one axis shared by the model's clips, not a start and a length.
  // A clip from 1.5 to 2.25 therefore lasts 0.75 seconds, and the default range has no length at
  // all.
  m.beginClass<AnimationData>("AnimationData")
      .byValue()
      .doc("A clip's range on the baked texture's time axis")
      .constructors<luabind::Ctor<>>()
      .doc("A range from 0 to 0, not looping")
      .field("startNum", &AnimationData::startNum)
      .doc("Start, seconds")
      .field("endNum", &AnimationData::endNum)
      .doc("End, seconds")
      .field("isLoop", &AnimationData::isLoop)
      .doc("Whether the clip repeats")
      .endClass();
  // act and nextAct are clip names, while id is the key the manager files the record under. With
  // act "attack" and nextAct "idle", the unit goes to idle when attack ends; if attack loops, it
  // has no end and nextAct is not reached.
  m.beginClass<ActIdToName>("ActIdToName")
      .byValue()
      .doc("The clip names of one action id")
      .constructors<luabind::Ctor<>>()
      .doc("Id 0 with no clip names")
      .field("id", &ActIdToName::id)
      .doc("Action id of the game data")
      .field("act", &ActIdToName::act)
      .doc("Clip for that action")
      .field("nextAct", &ActIdToName::nextAct)
      .doc("Clip to play when act ends, if it does not loop")
      .endClass();
  // Zero is the mark for sending by name, so the number 0 itself cannot be sent as an event. The
  // next firing is the sum of time and zhengshu: 0.4 and 2 make the event due at 2.4. Unlike the
  // two records above, this one is not marked byValue.
  m.beginClass<AnimationEventInfo>("AnimationEventInfo")
      .doc("One timed event of a clip")
      .constructors<luabind::Ctor<>>()
      .doc("An event at time 0 with no clip, name or id")
      .field("animation", &AnimationEventInfo::animation)
      .doc("The clip")
      .field("time", &AnimationEventInfo::time)
      .doc("Seconds from the clip's start")
      .field("eventName", &AnimationEventInfo::eventName)
      .doc("Name sent when eventId is 0")
      .field("func", &AnimationEventInfo::func)
      .doc("Kept for the scripts; not called")
      .field("zhengshu", &AnimationEventInfo::zhengshu)
      .doc("Cycle offset added to time for the next firing")
      .field("eventId", &AnimationEventInfo::eventId)
      .doc("Number sent; 0: sent by name")
      .endClass();
}

// The three classes here meet in the clip names: the manager delivers the tables keyed by clip,
// AnimationControl plays clips out of such a table, and AnimationEventRecv files its events under
// the clip they belong to.
void exportClasses(luabind::Scope& m) {
  using M = AnimationDataManager;
  // The class scope is held in a variable, not chained to its end, because exportBoth takes it as
  // an argument. It stays open until endClass() below, which has to come before the next class is
  // begun on the module.
  auto dm = m.beginClass<M>("AnimationDataManager");
  dm.doc("Clip tables of the model kinds, loaded once from the clip-table bundle, and the action table")
      .staticProperty("Instance", &M::Instance)
      .doc("The one instance")
      .field("_abName", &M::_abName)
      .doc("Bundle of the clip tables (\"model/anmconfig.ab\")");
  // Adapts the manager's callback, which hands out a shared pointer to a const table, to one that
  // takes the table by value. The script gets its own copy, so its changes cannot reach the cached
  // table; the price is a full copy on every call, cached or not.
  auto load = [](M& self, const std::string& resName, std::function<void(AnimationTable)> cb) {
    // The callback is moved into the inner function because the table may arrive after this call
    // has returned, when a reference to the parameter would dangle.
    self.LoadAnimationConfig(resName, [cb = std::move(cb)](const std::shared_ptr<const AnimationTable>& t) {
      // Calling an empty std::function throws, hence the test; without a callback the load still
      // takes place. The pointer is not tested, so the manager must call back only when it has a
      // table.
      if (cb) cb(*t);
    });
  };
  // The same name is entered twice: as a method for use on the instance, and below as a function
  // that needs no instance. Both run the same adapter, so a change to it serves both forms.
  dm.method("LoadAnimationConfig", load)
      .doc("Calls back with the table (clip key -> AnimationData), at once when cached; never for a bad table")
      .params({"resName", "callBack"});
  // The adapter is captured by copy because the local variable is gone once this export returns,
  // while Lua keeps the function.
  dm.function("LoadAnimationConfig",
              [load](const std::string& resName, std::function<void(AnimationTable)> cb) {
                // The instance is looked up when the script calls, not when the function is
                // exported.
                load(M::Instance(), resName, std::move(cb));
              })
      .doc("Calls back with the table (clip key -> AnimationData), at once when cached; never for a bad table")
      .params({"resName", "callBack"});
  // These three are given to exportBoth as plain member pointers, since their arguments and
  // results need no adapting. SetActIdToNames replaces by id: entering id 7 again drops the
  // earlier clip names of 7 and leaves other ids alone.
  exportBoth(dm, "SetActIdToNames", &M::SetActIdToNames, "Enters each action under its id, replacing", {"list"});
  exportBoth(dm, "GetActIdToName", &M::GetActIdToName, "The action of that id, or nil", {"id"});
  exportBoth(dm, "SetDefaultAbName", &M::SetDefaultAbName, "The bundle later loads read the tables from", {"abName"});
  dm.endClass();

  using C = AnimationControl;
  // The fields are bound straight to the members, so writing isFrezz or isBlend changes the flag
  // without touching the shader properties; Frezz, Resume and ChangeAnimation are the way to
  // change what is seen. nowTime is negative so that adding the scene time gives the time since
  // the change: changed at 12, it holds -12, and at 12.5 the sum is 0.5. With a blendSpeed of 3, a
  // full cross-fade takes a third of a second.
  m.beginClass<C, engine::Behaviour>("AnimationControl")
      .doc("Baked unit animation: clips, cross-fades, speed and freezing as per-renderer shader properties")
      .field("animationCfg", &C::animationCfg)
      .doc("Asset name of this model's clip table in the clip-table bundle")
      .field("prefixName", &C::prefixName)
      .doc("Name prefix kept for the scripts")
      .field("blendSpeed", &C::blendSpeed)
      .doc("Cross-fade weight per second (3)")
      .field("_nextAnimation", &C::_nextAnimation)
      .doc("Clip started when the current one-shot clip ends")
      .field("render", &C::render)
      .doc("The renderer on the same object")
      .property("_animationData",
                [](C& c) -> std::optional<AnimationTable> {
                  // The table is delivered by a callback, so a script may read this before it is
                  // there. The test turns the null pointer into nil instead of dereferencing it.
                  if (!c._animationData) return std::nullopt;
                  // Each read copies the whole table. A script that looks up several clips does
                  // better to keep the result in a local, and edits to it do not change what the
                  // component plays.
                  return *c._animationData;
                })
      .doc("This model's clip table (a copy), or nil until delivered")
      .field("isLoop", &C::isLoop)
      .doc("The current clip loops")
      .field("isFrezz", &C::isFrezz)
      .doc("The pose is held")
      .field("isBlend", &C::isBlend)
      .doc("A cross-fade is under way")
      .field("nowTime", &C::nowTime)
      .doc("Minus the scene time at the last change")
      .field("maxTime", &C::maxTime)
      .doc("Length of the current clip")
      .property("_Blend", [](C& c) { return c.Blend; })
      .doc("Property id of \"_Blend\"")
      .property("_AnimStart", [](C& c) { return c.AnimStart; })
      .doc("Property id of \"_AnimStart\"")
      .property("_AnimEnd", [](C& c) { return c.AnimEnd; })
      .doc("Property id of \"_AnimEnd\"")
      .property("_AnimOff", [](C& c) { return c.AnimOff; })
      .doc("Property id of \"_AnimOff\"")
      .property("_Speed", [](C& c) { return c.Speed; })
      .doc("Property id of \"_Speed\"")
      .property("_OldAnimStart", [](C& c) { return c.OldAnimStart; })
      .doc("Property id of \"_OldAnimStart\"")
      .property("_OldAnimEnd", [](C& c) { return c.OldAnimEnd; })
      .doc("Property id of \"_OldAnimEnd\"")
      .property("_OldAnimOff", [](C& c) { return c.OldAnimOff; })
      .doc("Property id of \"_OldAnimOff\"")
      .methodOverloads(
          "ChangeAnimation",
          [](C& c, int id, int nextId, float off, bool needBlend) { c.ChangeAnimation(id, nextId, off, needBlend); },
          [](C& c, const std::string& name, std::optional<std::string> nextAct, float off, bool needBlend) {
            // The first argument's type picks the overload: a number is an action id, a string a
            // clip name. nextAct stands before off, so a script without a following clip passes
            // nil in its place, which becomes an empty name here.
            c.ChangeAnimation(name, nextAct.value_or(std::string()), off, needBlend);
          })
      .doc("Switches to a clip by action id (next: nextId's clip, else the id's nextAct) or by name")
      .overloadParams({{"id", "nextId", "off", "needBlend"}, {"animationName", "nextAct", "off", "needBlend"}})
      .method("AnimationComplete", &C::AnimationComplete)
      .doc("Starts the next clip, if any")
      .method("ChangeSpeed", &C::ChangeSpeed)
      .doc("Sets \"_Speed\", moving \"_AnimOff\" so the pose goes on from where it is")
      .params({"s"})
      .method("GetSpeed", &C::GetSpeed)
      .doc("\"_Speed\" as set on the renderer; 0 if never set")
      .method("Frezz", &C::Frezz)
      .doc("Holds the pose")
      .method("Resume", &C::Resume)
      .doc("Lets the pose run again")
      .endClass();

  using R = AnimationEventRecv;
  // Events are added per clip, and SetMaxAnimationTime then says which clip plays and how long it
  // is, which Update needs to find the ones due. For a clip of 2 seconds, an event at 0.5 fires at
  // 0.5, 2.5 and 4.5. An event name must be unique only within its clip, so two clips may use the
  // same one. Names and numbers go to separate callbacks, and a script using both kinds must set
  // both.
  m.beginClass<R, engine::Behaviour>("AnimationEventRecv")
      .doc("Fires the playing clip's events at their times, once per loop, by name or by number")
      .field("_maxTime", &R::_maxTime)
      .doc("Length of the current clip")
      .field("_curTime", &R::_curTime)
      .doc("Seconds since the counters were reset")
      .field("_animation", &R::_animation)
      .doc("The current clip")
      .field("eventList", &R::eventList)
      .doc("Events by clip, then by name")
      .method("AddEvent", &R::AddEvent)
      .doc("Adds an event; an event name already used for the clip is an error")
      .params({"animation", "eventName", "time", "eventId"})
      .method("SetMaxAnimationTime", &R::SetMaxAnimationTime)
      .doc("The clip now plays with this length; another clip with events resets the counters")
      .params({"animation", "maxTime"})
      .method("SetLuaCallback", &R::SetLuaCallback)
      .doc("Receives events by name")
      .params({"callback"})
      .method("SetLuaIntCallback", &R::SetLuaIntCallback)
      .doc("Receives events by number")
      .params({"callback"})
      .methodOverloads(
          "AnimationEvent", [](R& r, int id) { r.AnimationEvent(id); },
          [](R& r, const std::string& name) { r.AnimationEvent(name); })
      .doc("Passes a number or a name to its receiver")
      .params({"value"})
      .method("Update", &R::Update)
      .doc("The per-frame step, with this frame's time")
      .endClass();
}

// TestAnimation and the AnimationController types run on their own too, but get no script class
// here; they are only registered as components.
void exportSelfRunning(luabind::Scope& m) {
  using B = BaseAnimation;
  // Clips are chosen by name alone, with no action ids and no following clip, unlike
  // AnimationControl. An unknown name leaves the current clip playing. dic comes back as a copy,
  // so adding a clip to it in a script does not make that clip playable. nowTime follows the same
  // negative convention as in AnimationControl.
  m.beginClass<B, engine::Behaviour>("BaseAnimation")
      .doc("Baked model animation from the clip table on its own object (keys are whole clip names)")
      .field("blendSpeed", &B::blendSpeed)
      .doc("Cross-fade weight per second (3)")
      .field("isFrezz", &B::isFrezz)
      .doc("The pose is held")
      .field("isBlend", &B::isBlend)
      .doc("A cross-fade is under way")
      .field("nowTime", &B::nowTime)
      .doc("Minus the scene time at the last change")
      .field("maxTime", &B::maxTime)
      .doc("Length of the current clip")
      .property("dic", [](B& b) { return b.dic; })
      .doc("The clip table (a copy)")
      .method("changeAnimation", &B::changeAnimation)
      .doc("Switches clip; a name not in the table is logged and changes nothing")
      .params({"animationName", "off", "needBlend"})
      .method("changeSpeed", &B::changeSpeed)
      .doc("Sets \"_Speed\", moving \"_AnimOff\" so the pose goes on from where it is")
      .params({"s"})
      .method("Frezz", &B::Frezz)
      .doc("Holds the pose")
      .method("Resume", &B::Resume)
      .doc("Lets the pose run again")
      .endClass();

  using E = AnimatorEvent;
  // An event and its timer are separate: addEvent only registers, and nothing fires until
  // startAnimator runs the key. An event at 0.4 is due at 0.4, 1.4 and 2.4, each taken at the
  // first physics step that reaches it. stopAnimator only queues the key, so it can still be in
  // keyList right after the call. Ending a key for good takes both stopAnimator and removeEvent.
  m.beginClass<E, engine::Behaviour>("AnimatorEvent")
      .doc("Per-key timers: a started key's event fires at its time, then every second, in physics steps")
      .field("keyList", &E::keyList)
      .doc("Started keys, in start order")
      .field("removeList", &E::removeList)
      .doc("Keys stopped at the next physics step")
      .field("animatorTimeDic", &E::animatorTimeDic)
      .doc("Seconds each started key has run")
      .method("addEvent", &E::addEvent)
      .doc("Registers the key's event; a second one for the same key is an error")
      .params({"time", "animatorKey", "func"})
      .method("removeEvent", &E::removeEvent)
      .doc("Forgets the key's event; its time keeps running")
      .params({"animatorKey"})
      .method("startAnimator", &E::startAnimator)
      .doc("Starts the key from 0 unless it runs and isOverride is false")
      .params({"animatorKey", "isOverride"})
      .method("stopAnimator", &E::stopAnimator)
      .doc("Stops the key at the next physics step")
      .params({"animatorKey"})
      .endClass();

  // The draws are shared, so a script that calls Value takes one the animators would have had and
  // shifts their later ones. Seed keeps the low 32 bits of its argument: -1 becomes 4294967295,
  // and 4294967296 gives the same draws as 0. Value can return exactly 1, so an index made by
  // multiplying it by a count of 4 can come out as 4 and needs a limit.
  m.beginClass<AnimatorRandom>("AnimatorRandom")
      .doc("The seeded draws of the self-running animators")
      .function("Seed", [](long long seed) { AnimatorRandom::Seed(static_cast<std::uint32_t>(seed)); })
      .doc("Restarts the draws from this seed")
      .params({"seed"})
      .function("Value", &AnimatorRandom::Value)
      .doc("The next draw, in [0, 1]")
      .endClass();
}

}  // namespace

// Called with each Lua state that is to have the animation classes. All four exports write into
// the one module made here.
void OpenAnimLuaApi(luabind::State& state) {
  // Takes effect on the first call only; the exports after it are repeated for every state.
  registerComponents();
  luabind::Module m(state);
  exportEngine(m);
  // The records are declared before the classes whose functions and fields carry them, such as the
  // manager's tables of AnimationData.
  exportRecords(m);
  exportClasses(m);
  exportSelfRunning(m);
}

}  // namespace vastmoor
