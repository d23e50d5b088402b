// Engine.SkinnedMeshRenderer, and the skeletal-animation component Engine.SkeletonAnimation
// with its track state, entries and events.
#include <optional>
#include <string>

#include "engine/anim/SkeletonAnimation.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/Transform.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

// Does two jobs with different lifetimes: the component types are registered once for the whole
// process, while the script classes are bound again for each state passed in.
void OpenSkinExports(luabind::State& state) {
  using engine::SkeletonAnimation;
  using engine::SkeletonAnimationState;
  using engine::SkeletonEvent;
  using engine::SkeletonTrackEntry;
  using engine::SkinnedMeshRenderer;
  // A function-local static runs its initialiser on the first call only, so opening a second Lua
  // state skips the registration. The returned true serves only to give the static a value; were
  // the lambda to throw, the next call would try again.
  static const bool registered = [] {
    // These names match the ones given to beginClass below, so a rename has to be made in both
    // places. Events, track entries and the animation state are not registered as components; they
    // are only bound as classes.
    RegisterLuaComponentType<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    RegisterLuaComponentType<SkeletonAnimation>("SkeletonAnimation");
    // After the lines above, which register the names without fields.
    SkinnedMeshRenderer::Register();
    SkeletonAnimation::Register();
    return true;
  }();
  (void)registered;

  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // All four properties go through engine setters rather than raw members. The bones list pairs
  // with the mesh's bind poses, so a mesh with 20 bind poses needs 20 Transforms. The numbers in
  // localBounds describe a different place once rootBone changes.
  ns.beginClass<SkinnedMeshRenderer, engine::Renderer>("SkinnedMeshRenderer")
      .doc("Draws a mesh bent by its bones (GPU skinning, up to 64 bones)")
      .property("sharedMesh", &SkinnedMeshRenderer::sharedMesh, &SkinnedMeshRenderer::setSharedMesh)
      .doc("The skinned mesh")
      .property("bones", &SkinnedMeshRenderer::bones, &SkinnedMeshRenderer::setBones)
      .doc("One Transform per bind pose of the mesh")
      .property("rootBone", &SkinnedMeshRenderer::rootBone, &SkinnedMeshRenderer::setRootBone)
      .doc("What localBounds is relative to (nil: the renderer's object)")
      .property("localBounds", &SkinnedMeshRenderer::localBounds, &SkinnedMeshRenderer::setLocalBounds)
      .doc("Bounds in rootBone's space; until set, bounds follow the bones")
      .endClass();

  // Data returns the event by value, so e.Data.Name reads the same text as e.Name, but a write to
  // a field of e.Data lands in a copy and leaves e as it was.
  ns.beginClass<SkeletonEvent>("SkeletonEvent")
      .doc("A clip event as SkeletonAnimation listeners get it")
      .field("Name", &SkeletonEvent::Name)
      .doc("The event's name (its function name)")
      .field("Int", &SkeletonEvent::Int)
      .doc("The event's integer value, default 0")
      .field("Float", &SkeletonEvent::Float)
      .doc("The event's number value, default 0")
      .field("String", &SkeletonEvent::String)
      .doc("The event's text value, \"\" when unset")
      .field("Time", &SkeletonEvent::Time)
      .doc("Seconds into the clip")
      .property("Data", [](SkeletonEvent& e) { return e; })
      .doc("The event itself (for scripts that read e.Data.Name)")
      .endClass();

  // An entry is destroyed once it ended, so a script that keeps one must check it before later
  // use. TrackTime runs on while AnimationTime wraps: 5 seconds into a looping 2-second clip, they
  // are 5 and 1. Speeds multiply, so an entry at 2 under a state at 0.5 plays at normal speed.
  ns.beginClass<SkeletonTrackEntry, engine::Object>("TrackEntry")
      .doc("A clip placed on a track; destroyed once it ended")
      .property("TrackIndex", &SkeletonTrackEntry::TrackIndex)
      .doc("The track it is on (0-based)")
      .property("AnimationName", &SkeletonTrackEntry::AnimationName)
      .doc("The clip's name")
      .property("Animation", &SkeletonTrackEntry::clip)
      .doc("The clip")
      .property("AnimationEnd", &SkeletonTrackEntry::AnimationEnd)
      .doc("The clip's length in seconds")
      .property("AnimationTime", &SkeletonTrackEntry::AnimationTime)
      .doc("The clip time shown")
      .field("Loop", &SkeletonTrackEntry::Loop)
      .doc("Whether the clip repeats")
      .field("TimeScale", &SkeletonTrackEntry::TimeScale)
      .doc("Playback speed of this entry (1 normal), times the state's TimeScale")
      .field("Delay", &SkeletonTrackEntry::Delay)
      .doc("Seconds after the previous entry started at which a queued entry starts")
      .field("TrackTime", &SkeletonTrackEntry::TrackTime)
      .doc("Seconds played, counting on past the length while looping")
      .field("MixDuration", &SkeletonTrackEntry::MixDuration)
      .doc("Seconds of cross-fade from the entry before it")
      .field("MixTime", &SkeletonTrackEntry::MixTime)
      .doc("Seconds of the cross-fade done so far, out of MixDuration")
      .endClass();

  using S = SkeletonAnimationState;
  // Complete and End differ for looping clips: a 1-second loop cleared after 3.5 seconds at normal
  // speed reports Complete three times and End once.
  ns.beginClass<S, engine::Object>("SkeletonAnimationState")
      .doc("The tracks of a SkeletonAnimation and their listeners")
      .method("SetAnimation", &S::SetAnimation)
      .doc("Plays the clip now on the track; nil and an error line for an unknown clip")
      .params({"trackIndex", "animationName", "loop"})
      .method("AddAnimation",
              [](S& s, int track, const std::string& name, bool loop, std::optional<float> delay) {
                // A missing delay becomes 0 and so takes the "0 or less" rule. After a 2-second
                // clip with a 0.2-second mix, no delay starts the new clip 1.8 seconds after the
                // earlier one began, and -0.3 starts it at 1.5. A delay of 0.5 counts from that
                // clip's start, not its end.
                return s.AddAnimation(track, name, loop, delay.value_or(0.0f));
              })
      .doc("Queues the clip after the track's last one, delay seconds after that one starts (0 or less: when it "
           "ends, less the mix, plus delay)")
      .params({"trackIndex", "animationName", "loop", "delay"})
      .method("ClearTrack", &S::ClearTrack)
      .doc("Ends the track's entries (the pose stays)")
      .params({"trackIndex"})
      .method("ClearTracks", &S::ClearTracks)
      .doc("Ends the entries of every track (the pose stays)")
      .method("GetCurrent", &S::GetCurrent)
      .doc("The entry playing on the track, or nil")
      .params({"trackIndex"})
      .method("SetMix", &S::SetMix)
      .doc("Cross-fade seconds from one clip to another")
      .params({"fromName", "toName", "duration"})
      .method("GetMix", &S::GetMix)
      .doc("Cross-fade seconds from one clip to another: the SetMix value, else DefaultMix")
      .params({"fromName", "toName"})
      .field("DefaultMix", &S::DefaultMix)
      .doc("Cross-fade seconds between clips without a mix of their own")
      .field("TimeScale", &S::TimeScale)
      .doc("Playback speed of every track (1 normal)")
      .field("Start", &S::Start)
      .doc("function(entry): an entry began")
      .field("End", &S::End)
      .doc("function(entry): an entry ended (replaced, faded out or cleared)")
      .field("Complete", &S::Complete)
      .doc("function(entry): an entry reached its end (each loop)")
      .field("Event", &S::Event)
      .doc("function(entry, event): a clip event passed")
      .endClass();

  // Set loop before AnimationName, because assigning the name starts the clip with the loop value
  // it finds. A clip must be added before it can be played by name. Update calls Advance on top of
  // the frame's own step: at normal speed, Update(0.1) in a frame of 0.02 seconds moves the
  // animation on by 0.12 in all.
  ns.beginClass<SkeletonAnimation, engine::Behaviour>("SkeletonAnimation")
      .doc("The skeletal-animation component: a track-based player of a model's clips on its bone objects")
      .property("AnimationState", &SkeletonAnimation::AnimationState)
      .doc("Its tracks and listeners")
      .property("state", &SkeletonAnimation::AnimationState)
      .doc("The same as AnimationState")
      .property("AnimationName", &SkeletonAnimation::AnimationName, &SkeletonAnimation::setAnimationName)
      .doc("The clip on track 0; setting it plays that clip there with loop")
      .field("loop", &SkeletonAnimation::loop)
      .doc("Whether AnimationName plays looping")
      .field("timeScale", &SkeletonAnimation::timeScale)
      .doc("Playback speed (1 normal)")
      .method("AddClip", &SkeletonAnimation::AddClip)
      .doc("Adds a clip it can play, by the clip's name")
      .params({"clip"})
      .method("FindClip", &SkeletonAnimation::FindClip)
      .doc("The clip of that name, or nil")
      .params({"name"})
      .method("Update", &SkeletonAnimation::Advance)
      .doc("Advances it by deltaTime seconds now and poses the bones (the frame's animation step does this)")
      .params({"deltaTime"})
      .endClass();
}

}  // namespace vastmoor::exports
