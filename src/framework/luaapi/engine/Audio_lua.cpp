// Engine.AudioClip, AudioSource, AudioListener, AudioMixer, AudioMixerGroup and Microphone.
//   local clip = Engine.AudioClip.Create("beep", 8000, 1, 8000, false)
//   clip:SetData(samples, 0)
//   local src = obj:AddComponent(Engine.AudioSource); src.clip = clip; src:Play()
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Microphone.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::AudioClip;
using namespace engine::audio;

namespace {

// Makes clips, mixers, sources, the listener and the microphone usable from Lua. Four helpers each
// add their classes to the same namespace scope, and OpenAudioExports at the end runs them after
// it has registered the two component types. Clips and mixers created by a script are handed to
// the engine for keeping, so their life does not hang on the script's variable. Optional Lua
// arguments arrive as std::optional and get their defaults in the lambdas here, before the engine
// call.
void exportClip(luabind::Scope& ns) {
  // Lengths and offsets count frames, while the data holds one value per channel and frame.
  // Create("beep", 8000, 1, 8000, false) gives 8000 / 8000 = 1 second; with 2 channels the same
  // length holds 16000 interleaved values.
  ns.beginClass<AudioClip, engine::Object>("AudioClip")
      .doc("Sound as float samples in -1..1, interleaved by channel")
      .function("Create",
                [](std::string name, int lengthSamples, int channels, int frequency, bool stream) {
                  // A clip that a script merely forgets stays in memory, so a script that creates
                  // many has to destroy them itself.
                  return engine::keepUntilDestroyed(
                      AudioClip::Create(std::move(name), lengthSamples, channels, frequency, stream));
                })
      .doc("A silent clip of lengthSamples frames; it lives until destroyed (stream is only remembered)")
      .params({"name", "lengthSamples", "channels", "frequency", "stream"})
      .property("channels", &AudioClip::channels)
      .doc("Channel count")
      .property("frequency", &AudioClip::frequency)
      .doc("Sample frames per second")
      .property("samples", &AudioClip::samples)
      .doc("Sample frames")
      .property("length", &AudioClip::length)
      .doc("Seconds")
      .method("GetData", &AudioClip::GetData)
      .doc("true and the interleaved values from frame offsetSamples to the end; false when the offset is outside")
      .params({"offsetSamples"})
      .method("SetData", &AudioClip::SetData)
      .doc("Writes interleaved values from frame offsetSamples on, wrapping to the start; false when outside")
      .params({"data", "offsetSamples"})
      .endClass();
}

// Groups have no constructor for scripts: they come from a mixer, through its Master property,
// AddGroup or the Find methods. Of a group's properties only volume has a setter; the rest can
// only be read.
void exportMixer(luabind::Scope& ns) {
  // Two scales meet here: volume is in decibels, linearVolume is a factor, and 0 dB is the factor
  // 1. Along the parent chain the factors multiply, so a group at 0.5 under a parent at 0.5 is
  // heard at 0.25.
  ns.beginClass<AudioMixerGroup, engine::Object>("AudioMixerGroup")
      .doc("A group of a mixer; what is sent to it is heard at its volume times its parents'")
      .property("audioMixer", &AudioMixerGroup::audioMixer)
      .doc("The mixer it belongs to")
      .property("parent", &AudioMixerGroup::parent)
      .doc("The group above it (nil for Master)")
      .property("volume", &AudioMixerGroup::volumeDb, &AudioMixerGroup::setVolumeDb)
      .doc("Decibels, -80..20 (0: as it is, -80: silent)")
      .property("linearVolume", &AudioMixerGroup::linearVolume)
      .doc("The volume as a gain factor")
      .property("path", &AudioMixerGroup::path)
      .doc("Master/.../name")
      .endClass();
  // SetFloat, GetFloat and ClearFloat work on parameter names, not group names, so ExposeVolume
  // has to come first; until then SetFloat and GetFloat answer false. A parent left out of
  // AddGroup is passed on as an empty name.
  ns.beginClass<AudioMixer, engine::Object>("AudioMixer")
      .doc("A tree of groups with volumes; exposed volumes are set by name, in decibels")
      .function(
          "New",
          [](std::string name) { return engine::keepUntilDestroyed(std::make_unique<AudioMixer>(std::move(name))); })
      .doc("A mixer with its Master group; it lives until destroyed")
      .params({"name"})
      .property("outputAudioMixerGroup", &AudioMixer::master)
      .doc("The Master group")
      .method("AddGroup", [](AudioMixer& m, const std::string& name,
                             std::optional<std::string> parent) { return m.AddGroup(name, parent.value_or("")); })
      .doc("A new group under parent (default Master); nil with an error line when the name is taken")
      .params({"name", "parent"})
      .method("FindGroup", &AudioMixer::FindGroup)
      .doc("The group of that name, or nil")
      .params({"name"})
      .method("FindMatchingGroups", &AudioMixer::FindMatchingGroups)
      .doc("The groups whose path contains subPath")
      .params({"subPath"})
      .method("ExposeVolume", &AudioMixer::ExposeVolume)
      .doc("Names a group's volume as a parameter for SetFloat and GetFloat")
      .params({"name", "group"})
      .method("SetFloat", &AudioMixer::SetFloat)
      .doc("Sets an exposed volume in dB; false when the name is not exposed")
      .params({"name", "value"})
      .method("GetFloat", &AudioMixer::GetFloat)
      .doc("true and the exposed volume in dB; false when the name is not exposed")
      .params({"name"})
      .method("ClearFloat", &AudioMixer::ClearFloat)
      .doc("Puts an exposed volume back at 0 dB")
      .params({"name"})
      .endClass();
}

// Plain settings such as volume and pitch are bound as fields and written directly. The clip, the
// mixer group and the play position go through setters because a change there has effects, such as
// a new clip stopping the source.
void exportSource(luabind::Scope& ns) {
  using S = AudioSource;
  // For PlayOneShot only a missing scale becomes 1; an explicit 0 is passed on as 0.
  ns.beginClass<S, engine::Behaviour>("AudioSource")
      .doc("Plays a clip (and one-shots) into the mix at volume x group x listener")
      .property("clip", &S::clip, &S::setClip)
      .doc("The clip Play plays; a new clip stops the source")
      .field("volume", &S::volume)
      .doc("0..1")
      .field("pitch", &S::pitch)
      .doc("Playback rate factor (0.01..3)")
      .field("loop", &S::loop)
      .doc("Starts over at the end")
      .field("mute", &S::mute)
      .doc("Plays on without being heard")
      .field("playOnAwake", &S::playOnAwake)
      .doc("Plays when enabled")
      .property("outputAudioMixerGroup", &S::outputAudioMixerGroup, &S::setOutputAudioMixerGroup)
      .doc("The mixer group it is sent to (nil: straight to the listener)")
      .property("isPlaying", &S::isPlaying)
      .doc("Its clip or a one-shot plays (paused: false)")
      .property("time", &S::time, &S::setTime)
      .doc("Play position in seconds")
      .property("timeSamples", &S::timeSamples, &S::setTimeSamples)
      .doc("Play position in sample frames")
      .method("Play", &S::Play)
      .doc("Plays the clip from the start")
      .method("Stop", &S::Stop)
      .doc("Stops the clip and the one-shots")
      .method("Pause", &S::Pause)
      .doc("Holds the clip where it is")
      .method("UnPause", &S::UnPause)
      .doc("Goes on after Pause")
      .method("PlayOneShot",
              [](S& s, AudioClip* clip, std::optional<float> scale) { s.PlayOneShot(clip, scale.value_or(1.0f)); })
      .doc("Plays clip once over what plays, at volumeScale (default 1)")
      .params({"clip", "volumeScale"})
      .endClass();
  // Both settings are static properties, so scripts use Engine.AudioListener.volume without an
  // instance, and a change reaches the whole mix.
  ns.beginClass<AudioListener, engine::Behaviour>("AudioListener")
      .doc("The ear; its settings are global")
      .staticProperty("volume", &AudioListener::volume, &AudioListener::setVolume)
      .doc("Scales the whole mix, 0..1")
      .staticProperty("pause", &AudioListener::pause, &AudioListener::setPause)
      .doc("Holds every source where it is")
      .endClass();
}

// The device is the first argument of each function and may be nil, which is turned into an empty
// name. A script that wants the default device still has to fill that place: Start(nil, false, 10,
// 8000) asks for 10 seconds at 8000 frames per second.
void exportMicrophone(luabind::Scope& ns) {
  // GetDeviceCaps fills minFreq and maxFreq through references. They are results, not arguments,
  // which is why params lists the device alone: local lo, hi =
  // Engine.Microphone.GetDeviceCaps(nil).
  ns.beginClass<Microphone>("Microphone")
      .doc("Records into a clip in frame time; headless runs read the data settings' \"microphone\" WAV file")
      .staticProperty("devices", &Microphone::devices)
      .doc("Names of the recording devices")
      .function("Start",
                [](std::optional<std::string> device, bool loop, int lengthSec, int frequency) {
                  return Microphone::Start(device.value_or(""), loop, lengthSec, frequency);
                })
      .doc("A clip that fills from the device (nil or \"\": the first); nil with an error line when it cannot")
      .params({"deviceName", "loop", "lengthSec", "frequency"})
      .function("End", [](std::optional<std::string> device) { Microphone::End(device.value_or("")); })
      .doc("Stops recording")
      .params({"deviceName"})
      .function("IsRecording",
                [](std::optional<std::string> device) { return Microphone::IsRecording(device.value_or("")); })
      .doc("Whether it records")
      .params({"deviceName"})
      .function("GetPosition",
                [](std::optional<std::string> device) { return Microphone::GetPosition(device.value_or("")); })
      .doc("The clip frame the next sample goes to; 0 when not recording")
      .params({"deviceName"})
      .function("GetDeviceCaps", [](std::optional<std::string> device, int& minFreq,
                                    int& maxFreq) { Microphone::GetDeviceCaps(device.value_or(""), minFreq, maxFreq); })
      .doc("minFreq, maxFreq (0, 0: any frequency)")
      .params({"deviceName"})
      .endClass();
}

}  // namespace

// Component types are registered first, then the classes with their members. Both steps are
// needed: the first makes the types known as components, the second gives scripts their methods.
void OpenAudioExports(luabind::State& state) {
  RegisterLuaComponentType<AudioSource>("AudioSource");
  AudioSource::Register();  // after the line above: with its fields
  // The same order as for AudioSource: the Lua component type first, then the engine's own
  // Register.
  RegisterLuaComponentType<AudioListener>("AudioListener");
  AudioListener::Register();

  luabind::Module root(state);
  // One scope is passed by reference to all the helpers, so their classes end up side by side in
  // Engine.
  luabind::Scope ns = root.beginNamespace("Engine");
  exportClip(ns);
  exportMixer(ns);
  exportSource(ns);
  exportMicrophone(ns);
}

}  // namespace vastmoor::exports
