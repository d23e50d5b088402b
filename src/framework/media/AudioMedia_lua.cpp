// AudioSourceManager for the scripts: sounds on one object played by clip name.
//   local sounds = obj:GetComponent(AudioSourceManager)
//   sounds:Play("click")
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/media/AudioSourceManager.h"
#include "framework/media/UISound.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Connects audio components to one Lua state. The component type is registered for lookups from
// Lua and in the engine's component registry, then bound as a class on top of Behaviour, so
// scripts get the inherited members too. It also installs the toolkit's sound player, which makes
// this call the point where UI sounds gain their route to an audio source.
void OpenAudioMediaLuaApi(luabind::State& state) {
  RegisterLuaComponentType<AudioSourceManager>("AudioSourceManager");
  AudioSourceManager::Register();
  InstallUISoundPlayer();
  using M = AudioSourceManager;
  luabind::Module m(state);
  // The first doc describes the class; each later doc and params pair belongs to the method just
  // before it.
  m.beginClass<M, engine::Behaviour>("AudioSourceManager")
      .doc("The audio sources of its object by clip name (indexed when it is created)")
      .method("Play", &M::Play)
      .doc("Plays the source of that clip; a missing name logs a line (while GameDebug.DEBUG is on)")
      .params({"audioName"})
      .method("Stop", &M::Stop)
      .doc("Stops it")
      .params({"audioName"})
      .method("Pause", &M::Pause)
      .doc("Pauses it")
      .params({"audioName"})
      .method("isPlay", &M::isPlay)
      .doc("Whether it plays; false for a missing name")
      .params({"audioName"})
      .method("GetTime", &M::GetTime)
      .doc("The length of its clip in seconds (not the play position); 0 for a missing name")
      .params({"audioName"})
      .method("GetAudioSource", &M::GetAudioSource)
      .doc("The source, or nil (no log line)")
      .params({"audioName"})
      .endClass();
}

}  // namespace vastmoor
