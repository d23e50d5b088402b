#pragma once
// The HTTP helper: the component singleton on which the scripts' requests run as tasks.
// Each kind comes twice: the plain form starts the task on this component, the form with
// a trailing underscore (`_Get` for the scripts) hands the task back unstarted. Callbacks
// run on the main thread; an unset callback is skipped. A request fails on a network
// error or an HTTP error status, with the engine's error text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Task.h"
#include "engine/assets/BundleError.h"
#include "engine/net/WebForm.h"
#include "framework/boot/ComponentSingleton.h"

namespace engine {
class AssetBundle;
class AudioClip;
class Texture2D;
class WebClient;
}  // namespace engine

namespace vastmoor {

class C_WebRequest : public ComponentSingleton<C_WebRequest> {
 public:
  using TextCallback = std::function<void(const std::string&)>;
  using BytesCallback = std::function<void(const engine::Bytes&)>;
  using ProgressCallback = std::function<void(float, float)>;
  using TextureCallback = std::function<void(engine::Texture2D*)>;
  using BundleCallback = std::function<void(engine::AssetBundle*)>;
  using AudioCallback = std::function<void(engine::AudioClip*)>;
  using ResultCallback = std::function<void(bool)>;
  using DoneCallback = std::function<void()>;

  // The audio encodings GetAudioClip can decode (the engine's audio type numbers).
  static constexpr int32_t kAudioUnknown = 0;
  static constexpr int32_t kAudioOggVorbis = 14;

  void Get(std::string url, TextCallback successCallback, TextCallback failCallback);
  engine::Task Get_(std::string url, TextCallback successCallback, TextCallback failCallback);

  void GetBytes(std::string url, BytesCallback successCallback, TextCallback failCallback);
  engine::Task GetBytes_(std::string url, BytesCallback successCallback, TextCallback failCallback);

  // Streams url to downloadFilePath + its last segment (the folder ends with a separator)
  // through a ".temp" file; with breakpoint an existing temporary file is resumed. Only an
  // answer that delivers the file completes it; any other (an unfollowed redirect, a 304, an
  // error status, a cut body) goes to errorCallback and leaves the temporary file to resume.
  // url may be a local address ("file://", "jar:", a plain path) as well.
  void DownloadFile(std::string url, std::string downloadFilePath, ProgressCallback progressCallback,
                    TextCallback errorCallback, TextCallback completeCallback, bool breakpoint);
  engine::Task DownloadFile_(std::string url, std::string downloadFilePath, bool breakpoint,
                             ProgressCallback progressCallback, TextCallback errorCallback,
                             TextCallback completeCallback);

  // A failure is only logged; actionResult is not called.
  void GetTexture(std::string url, TextureCallback actionResult);
  engine::Task GetTexture_(std::string url, TextureCallback actionResult);

  // actionResult(null) on failure.
  void GetAssetBundle(std::string url, BundleCallback actionResult);
  engine::Task GetAssetBundle_(std::string url, BundleCallback actionResult);

  // A failure is only logged; actionResult is not called.
  void GetAudioClip(std::string url, AudioCallback actionResult, int32_t audioType);
  engine::Task GetAudioClip_(std::string url, AudioCallback actionResult, int32_t audioType);

  void Post(std::string serverURL, engine::WebForm formData, TextCallback successCallback, TextCallback failCallback);
  engine::Task Post_(std::string serverURL, engine::WebForm formData, TextCallback successCallback,
                     TextCallback failCallback);

  // heads are name/value pairs; a trailing name without a value is ignored.
  void PostWithHead(std::string serverURL, std::vector<std::string> heads, std::string formData,
                    TextCallback successCallback, TextCallback failCallback);
  engine::Task PostWithHead_(std::string serverURL, std::vector<std::string> heads, std::string formData,
                             TextCallback successCallback, TextCallback failCallback);

  void UploadByPut(std::string url, engine::Bytes contentBytes, ResultCallback actionResult);
  engine::Task UploadByPut_(std::string url, engine::Bytes contentBytes, ResultCallback actionResult,
                            std::string contentType);

  void PutWithHead(std::string serverURL, std::vector<std::string> heads, engine::Bytes data,
                   DoneCallback successCallback, TextCallback failCallback);
  engine::Task PutWithHead_(std::string serverURL, std::vector<std::string> heads, engine::Bytes data,
                            DoneCallback successCallback, TextCallback failCallback);

  // The client every request of this helper goes through, made on first use with the
  // engine's main-thread queue as its poster. Tasks hold it while they run.
  std::shared_ptr<engine::WebClient> client();

 private:
  std::shared_ptr<engine::WebClient> client_;
};

}  // namespace vastmoor
