#pragma once
// FunctionUtil's video and web view functions.
#include <functional>
#include <string>

#include "engine/Task.h"

namespace engine {
class WebViewObject;
namespace video {
class VideoPlayer;
}
}  // namespace engine

namespace vastmoor::FunctionUtilVideo {

using PlayerCallback = std::function<void(engine::video::VideoPlayer*)>;

// Adds callback to the player's loop event, then prepares videoName (found as
// FileUtil.GetVideoPath(videoName, headPath)) on TaskProxy and plays it once prepared.
void PlayVideo(const std::string& videoName, engine::video::VideoPlayer* videoPlayer, PlayerCallback callback,
               const std::string& headPath);
engine::Task DelayPlayVideo(engine::video::VideoPlayer* videoPlayer, std::string url);

// A should-close handler that always answers val.
void SetWebViewOnShouldClose(engine::WebViewObject* webView, bool val);
// A page-started handler passing each page's address to callback.
void SetWebViewOnPageStarted(engine::WebViewObject* webView, std::function<void(const std::string&)> callback);

}  // namespace vastmoor::FunctionUtilVideo
