// FunctionUtil.PlayVideo and the web view hooks.
#include "framework/luaapi/FunctionUtilVideo.h"

#include <optional>
#include <vector>

#include "engine/Ref.h"
#include "engine/video/VideoPlayer.h"
#include "engine/webview/WebViewObject.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/FunctionUtil.h"
#include "luabind/Module.h"

namespace vastmoor {

using engine::video::VideoPlayer;

namespace FunctionUtilVideo {

namespace {

// Every player handled by AddErrorHandler shares this one function, and the line it logs carries
// the message alone.
void OnVideoError(VideoPlayer*, const std::string& message) {
  GameDebug::LogError("[VideoPlayer] Play Movie Error: " + message);
}

// The shared error handler goes on each player once, however often it plays.
void AddErrorHandler(VideoPlayer& player) {
  // The list lives as long as the program, so a player seen before is recognised. Its first
  // PlayVideo adds the handler, and a second one finds it here and returns.
  static std::vector<engine::Ref<VideoPlayer>> handled;
  // References to players that are gone are dropped first, so the list does not grow with each
  // player ever used.
  std::erase_if(handled, [](const engine::Ref<VideoPlayer>& r) { return !r; });
  for (const auto& r : handled)
    if (r.get() == &player) return;
  handled.emplace_back(&player);
  player.errorReceived.add(OnVideoError);
}

}  // namespace

// The steps run in an order that callers can notice. The callback joins the loop event before the
// name is checked, so a call with an empty name still adds it but starts nothing. Each call with a
// callback adds one more, unlike the error handler, which goes on once per player.
void PlayVideo(const std::string& videoName, VideoPlayer* videoPlayer, PlayerCallback callback,
               const std::string& headPath) {
  if (!videoPlayer) {
    GameDebug::Log("VideoPlayer instance is null.");
    return;
  }
  if (callback) videoPlayer->loopPointReached.add(std::move(callback));
  if (videoName.empty()) {
    GameDebug::Log("<<<videoName can't be empty !");
    return;
  }
  const std::string url = FileUtil::Instance().GetVideoPath(videoName, headPath);
  // The handler has to be in place before the task runs, so that an error raised while preparing
  // is logged too.
  AddErrorHandler(*videoPlayer);
  TaskProxy::Run(DelayPlayVideo(videoPlayer, url), "FunctionUtil.PlayVideo");
}

// A coroutine that outlives the call that made it, which is why url is taken by value: PlayVideo's
// own string is gone by the time later frames resume here. The player is held through a Ref, which
// tests false once the player is destroyed.
engine::Task DelayPlayVideo(VideoPlayer* videoPlayer, std::string url) {
  engine::Ref<VideoPlayer> player(videoPlayer);
  if (!player) {
    GameDebug::Log("VideoPlayer is null in DelayPlayVideo1.");
    co_return;
  }
  GameDebug::Log("DelayPlayVideo.urlPath = " + url);
  player->url = url;
  // Preparing may take several frames. The loop below gives up one frame at a time and tests the
  // Ref before each isPrepared call, since the player can be destroyed during a wait.
  player->Prepare();
  while (player && !player->isPrepared()) co_await engine::NextFrame{};
  // The loop ends either because the player is prepared or because it is gone, and this test tells
  // the two apart before Play.
  if (!player) {
    GameDebug::Log("VideoPlayer is null in DelayPlayVideo2.");
    co_return;
  }
  player->Play();
}

// val is copied into the handler, so the answer stays as it was at this call. A null web view is
// ignored.
void SetWebViewOnShouldClose(engine::WebViewObject* webView, bool val) {
  if (webView) webView->AddShouldClose([val] { return val; });
}

void SetWebViewOnPageStarted(engine::WebViewObject* webView, std::function<void(const std::string&)> callback) {
  if (webView && callback) webView->pageStarted.add(std::move(callback));
}

}  // namespace FunctionUtilVideo

void ExportFunctionUtilVideo(luabind::Class<FunctionUtil, void>& cls) {
  cls.function("PlayVideo",
               [](std::optional<std::string> videoName, VideoPlayer* videoPlayer, FunctionUtilVideo::PlayerCallback cb,
                  std::optional<std::string> headPath) {
                 // The optional parameters let a script pass nil for videoName or headPath and
                 // still reach PlayVideo.
                 FunctionUtilVideo::PlayVideo(videoName.value_or(""), videoPlayer, std::move(cb),
                                              headPath.value_or(""));
               })
      .doc(
          "Adds callback to the player's loop event, then prepares the video found through the search paths "
          "(headPath + videoName) and plays it")
      .params({"videoName", "videoPlayer", "callback", "headPath"})
      .function("SetWebViewOnShouldClose", &FunctionUtilVideo::SetWebViewOnShouldClose)
      .doc("Adds a handler to the web view's should-close question that always answers val")
      .params({"webView", "val"})
      .function("SetWebViewOnPageStarted",
                [](engine::WebViewObject* webView, std::function<void(std::string)> callback) {
                  // This test must come before the wrapping. The lambda below always makes a
                  // non-empty function, so the check in SetWebViewOnPageStarted would pass, and
                  // calling an empty callback inside it would throw.
                  if (!callback) return;
                  FunctionUtilVideo::SetWebViewOnPageStarted(
                      webView, [callback = std::move(callback)](const std::string& url) { callback(url); });
                })
      .doc("Adds a handler passing the address of every page that starts loading to callback")
      .params({"webView", "callback"});
}

}  // namespace vastmoor
