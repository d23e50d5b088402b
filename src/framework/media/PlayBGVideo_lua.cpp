// PlayBGVideo for the scripts and for scene and template descriptions.
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/RenderTexture.h"
#include "engine/video/VideoPlayer.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/media/PlayBGVideo.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

// Registers PlayBGVideo for component lookups from Lua, for descriptions and as a Lua class. A
// description is applied by a reader that fills the component's public fields, and scripts reach
// the same fields through the class. The player, path and render texture are offered through
// getters only, since the component manages them itself.
void OpenVideoLuaApi(luabind::State& state) {
  RegisterLuaComponentType<PlayBGVideo>("PlayBGVideo");
  engine::ComponentRegistry::Register(
      "PlayBGVideo", [] { return std::make_unique<PlayBGVideo>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& v = static_cast<PlayBGVideo&>(c);
        // The current value serves as the fallback, so a field left out of the description keeps
        // its default, such as 1280 for rtWidth.
        v.videoName = f.getString("videoName", v.videoName);
        v.waitTime = f.getFloat("waitTime", v.waitTime);
        v.rtWidth = f.getInt("rtWidth", v.rtWidth);
        v.rtHeight = f.getInt("rtHeight", v.rtHeight);
        // The sizes are checked after both are read, so a default counts as well: a width of 0
        // with the height left at 720 fails here rather than when the texture is made.
        if (v.rtWidth < 1 || v.rtHeight < 1) f.fail("rtWidth", "rtWidth and rtHeight must be at least 1");
      });

  luabind::Module m(state);
  using P = PlayBGVideo;
  // A changed rtWidth or rtHeight takes effect with the next render texture, which is made after
  // the component has been disabled and enabled again. DelaySetBg stores its task in dalaySet, so
  // disabling the component cancels a delay started by a script just like its own.
  m.beginClass<P, engine::Behaviour>("PlayBGVideo")
      .doc("A looping film on a backdrop: shown in place of the mesh's picture once it has run for waitTime")
      .field("videoName", &P::videoName)
      .doc("File name under the video folder; read when the component is created")
      .field("waitTime", &P::waitTime)
      .doc("Seconds of play before the film replaces the picture")
      .field("rtWidth", &P::rtWidth)
      .doc("Width of the render texture")
      .field("rtHeight", &P::rtHeight)
      .doc("Height of the render texture")
      .field("callBack", &P::callBack)
      .doc("Called with the player at every loop of the film")
      .property("mVideoPlayer", [](const P& p) { return p.mVideoPlayer.get(); })
      .doc("The player on the same object")
      .property("path", [](const P& p) { return p.path; })
      .doc("Where the film is read")
      .property("rt", [](const P& p) { return p.rt.get(); })
      .doc("The render texture while the film plays")
      .method("DelaySetBg", [](P& p, float time) { p.dalaySet = p.StartTask(p.DelaySetBg(time)); })
      .params({"time"})
      .doc("Shows the film after time seconds (from its first picture)")
      .endClass();
}

}  // namespace vastmoor
