// Engine.VideoPlayer, VideoRenderMode, VideoSource and WebViewObject.
#include <functional>

#include "engine/render/RenderTexture.h"
#include "engine/video/VideoPlayer.h"
#include "engine/webview/WebViewObject.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::video::VideoPlayer;
using engine::video::VideoRenderMode;
using engine::video::VideoSource;
using PlayerFn = std::function<void(VideoPlayer*)>;

// Called with an open Lua state, it adds two enumerations and two component classes to the Engine
// table. Component types are registered under a name first and their Lua classes described
// afterwards, so each name string appears twice, once in RegisterLuaComponentType and once in
// beginClass. The two must stay equal if either is renamed.
void OpenVideoExports(luabind::State& state) {
  // Ties the C++ type to the name scripts use for the component. VideoPlayer::Register must not be
  // moved above this call, because the order decides whether the registration carries the fields.
  RegisterLuaComponentType<VideoPlayer>("VideoPlayer");
  VideoPlayer::Register();  // after the line above: with its fields

  luabind::Module root(state);
  // This one scope is reused for all the registrations below, which is why scripts reach them as
  // Engine.VideoPlayer, Engine.VideoSource and so on.
  luabind::Scope ns = root.beginNamespace("Engine");
  // In these chains a doc call describes whatever was added just before it: the first one belongs
  // to the enumeration, the later ones to the value above them. Slipping a new value between an
  // existing value and its doc would move that text to the wrong entry.
  ns.enumeration<VideoRenderMode>("VideoRenderMode")
      .doc("Where a video player's pictures go")
      .value("CameraFarPlane", VideoRenderMode::CameraFarPlane)
      .doc("Not drawn on this platform (texture only)")
      .value("CameraNearPlane", VideoRenderMode::CameraNearPlane)
      .doc("Not drawn on this platform (texture only)")
      .value("RenderTexture", VideoRenderMode::RenderTexture)
      .doc("Into targetTexture")
      .value("MaterialOverride", VideoRenderMode::MaterialOverride)
      .doc("Not drawn on this platform (texture only)")
      .value("APIOnly", VideoRenderMode::APIOnly)
      .doc("Only into the player's texture")
      .endEnum();
  // Both values lead to the url field of the player below. No clip member is bound there, so a
  // script that picks VideoClip still has to fill in url.
  ns.enumeration<VideoSource>("VideoSource")
      .doc("Where a video player reads")
      .value("VideoClip", VideoSource::VideoClip)
      .doc("A clip asset (not on this platform: url is used)")
      .value("Url", VideoSource::Url)
      .doc("The url")
      .endEnum();

  using V = VideoPlayer;
  // Entries bound with field are plain data members that scripts read and write directly, so
  // setting url or source runs no player code by itself. Entries bound with property go through
  // methods: targetTexture, frame and time have a setter, while the rest, such as isPlaying or
  // length, are given only a getter. The texture getter is a lambda so that its return type is
  // spelled out as engine::Texture*. The handler methods are lambdas too, since the events are
  // members of the player. Each event hands out its own ids, so an id must go back to the Remove
  // method of the same event.
  ns.beginClass<V, engine::Behaviour>("VideoPlayer")
      .doc(
          "Plays a video file (a path, file://, jar: or a network address FFmpeg can open) into a render texture, "
          "following game time; audio tracks are ignored")
      .field("url", &V::url)
      .doc("The source")
      .field("source", &V::source)
      .doc("A VideoSource")
      .field("playOnAwake", &V::playOnAwake)
      .doc("Plays when its object wakes (off unless set)")
      .field("isLooping", &V::isLooping)
      .doc("Starts over at the end")
      .field("renderMode", &V::renderMode)
      .doc("A VideoRenderMode")
      .field("sendFrameReadyEvents", &V::sendFrameReadyEvents)
      .doc("Raises frameReady for every picture shown")
      .property("targetTexture", &V::targetTexture, &V::setTargetTexture)
      .doc("The render texture the pictures are copied into")
      .property("texture", [](const V& v) -> engine::Texture* { return v.texture(); })
      .doc("The current picture")
      .method("Prepare", &V::Prepare)
      .doc("Opens the source; prepareCompleted or errorReceived follow in a later frame")
      .method("Play", &V::Play)
      .doc("Plays, preparing first when needed")
      .method("Pause", &V::Pause)
      .doc("Holds the current picture")
      .method("Stop", &V::Stop)
      .doc("Stops and lets the source go (not prepared any more)")
      .property("isPrepared", &V::isPrepared)
      .doc("Whether the first picture is out")
      .property("isPlaying", &V::isPlaying)
      .doc("Whether time runs")
      .property("isPaused", &V::isPaused)
      .doc("Whether Pause holds it")
      .property("frame", &V::frame, &V::setFrame)
      .doc("The picture shown (-1 before the first); setting it seeks there")
      .property("time", &V::time, &V::setTime)
      .doc("Seconds into the film; setting it seeks there")
      .property("frameRate", &V::frameRate)
      .doc("Pictures per second (0 until prepared)")
      .property("frameCount", &V::frameCount)
      .doc("Pictures in the film (0 until prepared)")
      .property("length", &V::length)
      .doc("Seconds of the film (0 until prepared)")
      .property("width", &V::width)
      .doc("Picture width (0 until prepared)")
      .property("height", &V::height)
      .doc("Picture height (0 until prepared)")
      .method("AddPrepareCompleted", [](V& v, PlayerFn fn) { return v.prepareCompleted.add(std::move(fn)); })
      .params({"fn"})
      .doc("Calls fn(player) when preparation completes; returns an id for RemovePrepareCompleted")
      .method("RemovePrepareCompleted", [](V& v, int id) { v.prepareCompleted.remove(id); })
      .doc("Removes the handler of that id from AddPrepareCompleted")
      .params({"id"})
      .method("AddLoopPointReached", [](V& v, PlayerFn fn) { return v.loopPointReached.add(std::move(fn)); })
      .params({"fn"})
      .doc("Calls fn(player) at the end of the film, at every loop; returns an id for RemoveLoopPointReached")
      .method("RemoveLoopPointReached", [](V& v, int id) { v.loopPointReached.remove(id); })
      .doc("Removes the handler of that id from AddLoopPointReached")
      .params({"id"})
      .method("AddErrorReceived",
              [](V& v, std::function<void(VideoPlayer*, std::string)> fn) {
                // The event passes the message by const reference, while the script's function
                // takes a std::string by value, so the handler works on its own copy. The function
                // is moved into the closure, which then lives as long as the event keeps it.
                return v.errorReceived.add([fn = std::move(fn)](VideoPlayer* p, const std::string& m) {
                  // Calling an empty std::function throws std::bad_function_call, so an empty one
                  // is skipped and the event does nothing for that handler.
                  if (fn) fn(p, m);
                });
              })
      .params({"fn"})
      .doc("Calls fn(player, message) when the source cannot be opened or decoded; returns an id")
      .method("RemoveErrorReceived", [](V& v, int id) { v.errorReceived.remove(id); })
      .doc("Removes the handler of that id from AddErrorReceived")
      .params({"id"})
      .method("AddFrameReady",
              [](V& v, std::function<void(VideoPlayer*, double)> fn) {
                // The event counts pictures in a 64-bit integer, but the script's function is
                // declared with a double. The cast is exact up to 2^53, far beyond the number of
                // pictures in a real film, so frame 1500 arrives as exactly 1500.
                return v.frameReady.add([fn = std::move(fn)](VideoPlayer* p, std::int64_t f) {
                  if (fn) fn(p, static_cast<double>(f));
                });
              })
      .params({"fn"})
      .doc("With sendFrameReadyEvents, calls fn(player, frame) for every picture shown; returns an id")
      .method("RemoveFrameReady", [](V& v, int id) { v.frameReady.remove(id); })
      .doc("Removes the handler of that id from AddFrameReady")
      .params({"id"})
      .endClass();

  // Registered just ahead of its class description, with the same name string, following the
  // pattern used for the player above.
  RegisterLuaComponentType<engine::WebViewObject>("WebViewObject");
  using W = engine::WebViewObject;
  // Member functions are bound directly where their signatures already suit Lua. The three page
  // events need lambdas that adapt the argument types, and the should-close handler goes through
  // AddShouldClose because its bool answer is used by RequestClose, unlike the page events, whose
  // handlers return nothing.
  ns.beginClass<W, engine::Behaviour>("WebViewObject")
      .doc(
          "The in-app web view. No drawing on this platform: pages load through the engine's web requests and raise "
          "the page events; pageText holds the last answer")
      .method("Load", &W::Load)
      .params({"url"})
      .doc("Loads a page: OnPageStarted at once, OnPageFinished or OnPageErrorReceived in a later frame")
      .method("Reload", &W::Reload)
      .doc("Loads the current url again (nothing when there is none)")
      .method("Stop", &W::Stop)
      .doc("Abandons the page loading; its events do not come")
      .method("Show", &W::Show)
      .doc("Marks it visible (nothing is drawn on this platform)")
      .method("Hide", &W::Hide)
      .doc("Marks it hidden")
      .method("RequestClose", &W::RequestClose)
      .doc("Asks the should-close handlers (the last added decides; none: yes); true when it closed")
      .property("url", &W::url)
      .doc("The address last loaded, \"\" before any")
      .property("isLoading", &W::isLoading)
      .doc("Whether a page is still loading")
      .property("isVisible", &W::isVisible)
      .doc("Whether it is shown (hidden until Show)")
      .property("isClosed", &W::isClosed)
      .doc("Whether RequestClose closed it (a later Load opens it again)")
      .property("pageText", &W::pageText)
      .doc("What the last page answered")
      .method("AddOnPageStarted",
              [](W& w, std::function<void(std::string)> fn) {
                // The wrapper turns the event's const reference into the by-value string the
                // script function expects, so the handler's text does not depend on the event's
                // own string.
                return w.pageStarted.add([fn = std::move(fn)](const std::string& u) {
                  if (fn) fn(u);
                });
              })
      .params({"fn"})
      .doc("Calls fn(url) when a page starts loading; returns an id")
      .method("AddOnPageFinished",
              [](W& w, std::function<void(int, std::string)> fn) {
                // The status comes first and the url second, in the event's own order. A page
                // answered with 200 therefore reaches the script as fn(200, url).
                return w.pageFinished.add([fn = std::move(fn)](int status, const std::string& u) {
                  if (fn) fn(status, u);
                });
              })
      .params({"fn"})
      .doc("Calls fn(statusCode, url) when a page has loaded; returns an id")
      .method("AddOnPageErrorReceived",
              [](W& w, std::function<void(int, std::string)> fn) {
                // Shaped like the finished handler, but the string here is a message and not the
                // url. A page answered with 404 gives fn(404, message), and a failure without an
                // HTTP status gives fn(-1, message).
                return w.pageError.add([fn = std::move(fn)](int code, const std::string& m) {
                  if (fn) fn(code, m);
                });
              })
      .params({"fn"})
      .doc("Calls fn(code, message) when a page fails (the HTTP status, or -1); returns an id")
      .method("AddOnShouldClose", [](W& w, std::function<bool()> fn) { return w.AddShouldClose(std::move(fn)); })
      .params({"fn"})
      .doc("Adds a handler answering whether the view may close; returns an id for RemoveOnShouldClose")
      .method("RemoveOnShouldClose", &W::RemoveShouldClose)
      .doc("Removes the handler of that id from AddOnShouldClose")
      .params({"id"})
      .endClass();
}

}  // namespace vastmoor::exports
