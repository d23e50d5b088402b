/*
 * Runs HTTP requests as coroutines on the main loop. A task takes a share of the common client,
 * builds a request, sends it and suspends until the operation reports that it is done, then turns
 * the result into callbacks or log lines. Text and byte answers are read from the request's
 * buffer, textures and clips are decoded from it, and file downloads stream through a
 * CustomDownloadHandler into a temporary file that is renamed at the end. The tasks share only
 * client_; everything else lives in the coroutine's own frame, which is why parameters are taken
 * by value.
 */
#include "framework/net/C_WebRequest.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/Engine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "framework/diag/GameDebug.h"
#include "framework/net/CustomDownloadHandler.h"

namespace vastmoor {
namespace {

namespace fs = std::filesystem;
using engine::HttpMethod;
using engine::WebRequest;

// Downloaded textures and clips belong to no bundle; they live until destroyed.
template <class T>
T* keep(T decoded) {
  return engine::keepUntilDestroyed(std::make_unique<T>(std::move(decoded)));
}

// Resumes the task once the request is done.
engine::WaitUntil done(std::shared_ptr<engine::WebRequestOperation> op) {
  // The lambda holds its own share of op, so the operation outlives the send call's temporary for
  // as long as the wait is polled.
  return engine::WaitUntil(std::function<bool()>([op] { return op->isDone(); }));
}

bool failed(const WebRequest& req) { return req.result() != engine::WebRequestResult::Success; }

std::string body(const WebRequest& req) {
  // The cast gives null when the request has no handler or one of another kind, such as the file
  // handler of a download; the body then reads as empty.
  auto* buffer = dynamic_cast<engine::DownloadHandlerBuffer*>(req.downloadHandler().get());
  return buffer ? buffer->data() : std::string();
}

engine::Bytes bodyBytes(const WebRequest& req) {
  // Goes by the string's length, so zero bytes inside binary data survive the copy.
  std::string text = body(req);
  return engine::Bytes(text.begin(), text.end());
}

// A downloaded texture or clip decoded and kept; a failure is one error line ending in the
// address, and null.
template <class T>
T* decodeKept(const WebRequest& req, const std::string& url) {
  // Tested before decoding, so that an HTTP error page is never handed to the decoder.
  if (failed(req)) {
    GameDebug::LogError(req.error() + " " + url);
    return nullptr;
  }
  // Only a BundleError becomes a log line and null; an exception of another type passes on to the
  // awaiting task.
  try {
    return keep(T::decode({}, bodyBytes(req), url));
  } catch (const engine::BundleError& e) {
    GameDebug::LogError(std::string(e.what()) + " " + url);
    return nullptr;
  }
}

// Sets heads taken in pairs; a bad name or value gives the request's own error text.
std::string setHeads(WebRequest& req, const std::vector<std::string>& heads) {
  try {
    // Testing i + 1 keeps both indexes in range without subtracting from an unsigned size. With
    // three entries the pair 0 and 1 is set, then 2 + 1 < 3 fails and the lone name is left out;
    // an empty list sets nothing.
    for (size_t i = 0; i + 1 < heads.size(); i += 2) req.setRequestHeader(heads[i], heads[i + 1]);
  } catch (const std::exception& e) {
    return e.what();
  }
  // Empty text means that every pair was accepted; callers test for it before they send.
  return {};
}

template <class F, class... A>
void call(const F& f, A&&... args) {
  // Invoking an empty std::function throws std::bad_function_call, so callbacks go through this
  // test.
  if (f) f(std::forward<A>(args)...);
}

// The engine's error text to `fail`, or `success()`.
template <class Success>
void answer(const WebRequest& req, const C_WebRequest::TextCallback& fail, Success&& success) {
  // Just one of the two branches runs. The success side is a callable, not a ready value, so the
  // body is copied only when the request succeeded.
  if (failed(req))
    call(fail, req.error());
  else
    success();
}

}  // namespace

std::shared_ptr<engine::WebClient> C_WebRequest::client() {
  // No lock guards this check and the assignment below, so calls belong on one thread.
  if (!client_) {
    engine::NetPoster post = [](std::function<void()>) {};  // no engine: nothing can deliver
    if (engine::Engine* e = engine::Engine::current()) post = e->weakPoster();
    client_ = std::make_shared<engine::WebClient>(std::move(post));
  }
  return client_;
}

// The frame owns the arguments, the request and a share of the client across the suspension.
// Reference parameters could dangle by the time the task resumes. Nothing after the wait reads a
// member of this object.
engine::Task C_WebRequest::Get_(std::string url, TextCallback successCallback, TextCallback failCallback) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url);
  co_await done(req->send(*client));
  answer(*req, failCallback, [&] { call(successCallback, body(*req)); });
}

engine::Task C_WebRequest::GetBytes_(std::string url, BytesCallback successCallback, TextCallback failCallback) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url);
  co_await done(req->send(*client));
  answer(*req, failCallback, [&] { call(successCallback, bodyBytes(*req)); });
}

engine::Task C_WebRequest::DownloadFile_(std::string url, std::string downloadFilePath, bool breakpoint,
                                         ProgressCallback progressCallback, TextCallback errorCallback,
                                         TextCallback completeCallback) {
  // A path "/a/b.zip" gives "b.zip", one ending in a slash gives an empty name, and an address
  // without a slash is used whole. A query after the last slash stays part of the name.
  auto slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // Such a name would make the download land on the folder itself or outside it.
  if (name.empty() || name == "." || name == "..") {
    call(errorCallback, "The address names no file to download: " + url);
    co_return;
  }
  // Plain concatenation: "/data/" and "b.zip" give "/data/b.zip", but "/data" would give
  // "/datab.zip".
  const std::string fullPath = downloadFilePath + name;
  const std::string tempPath = fullPath + ".temp";
  auto client = this->client();
  // Runs at most twice. Only the 416 case below continues the loop, and it requires that fresh is
  // still false; the step then sets it, so the second pass starts from 0.
  for (bool fresh = false;; fresh = true) {
    int64_t start = 0;
    std::error_code ec;
    if (breakpoint && !fresh) {
      // A missing temporary file sets ec instead of throwing, which leaves start at 0.
      auto size = fs::file_size(tempPath, ec);
      if (!ec) start = static_cast<int64_t>(size);
    }
    // Each pass needs its own handler, because the file position is fixed at construction. The
    // progress callback is copied, not moved, so that a second pass still has it.
    auto handler = std::make_shared<CustomDownloadHandler>(tempPath, start, progressCallback);
    if (!handler->isOpen()) {
      call(errorCallback, handler->error());
      co_return;
    }
    auto req = std::make_unique<WebRequest>(url);
    // Asked for as every download does; a GET has no body, so the wire does not change.
    req->setChunkedTransfer(true);
    // With 500 bytes on disk this asks for "bytes=500-"; a fresh start asks for "bytes=0-". If the
    // server sends the whole file regardless, the handler truncates the temporary file and writes
    // from the beginning.
    req->setRequestHeader("Range", "bytes=" + std::to_string(start) + "-");
    req->setDownloadHandler(handler);
    co_await done(req->send(*client));
    // The network thread has written, flushed and closed the file by now.
    handler->close();
    // Resuming a complete 1000-byte temporary file asks for "bytes=1000-", past the last byte 999,
    // which a server may answer with 416. That must be caught before the error is reported.
    if (failed(*req)) {
      // A temporary file at or past the end cannot be resumed: start over, once.
      if (req->responseCode() == 416 && start > 0 && !fresh) continue;
      // The handler's text comes first because it names the cause, such as a failed write or a
      // wrong byte range.
      call(errorCallback, handler->error().empty() ? req->error() : handler->error());
      co_return;
    }
    // A transfer that succeeded can still have failed on disk, for example when closing the file
    // flushes its last bytes.
    if (!handler->error().empty()) {
      call(errorCallback, handler->error());
      co_return;
    }
    // A redirect that was not followed, a 304 or a 204 brought no file: the temporary file is as it was.
    if (!CustomDownloadHandler::deliversFile(req->responseCode())) {
      call(errorCallback, req->statusLine().empty() ? "No file in the answer, status " + std::to_string(req->responseCode())
                                                    : req->statusLine());
      co_return;
    }
    if (fs::exists(tempPath, ec)) {
      // The result of this removal is not looked at: rename sets ec anew, so the test below
      // concerns the rename alone.
      fs::remove(fullPath, ec);
      fs::rename(tempPath, fullPath, ec);
      if (ec) {
        call(errorCallback, "Cannot rename " + tempPath + " to " + fullPath + ": " + ec.message());
        co_return;
      }
    }
    // Reports the address as it was passed in, not the path of the finished file.
    call(completeCallback, url);
    co_return;
  }
}

engine::Task C_WebRequest::GetTexture_(std::string url, TextureCallback actionResult) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url);
  co_await done(req->send(*client));
  // Decoded textures are kept as RGBA8, which is already the high-quality form.
  if (auto* texture = decodeKept<engine::Texture2D>(*req, url)) call(actionResult, texture);
}

engine::Task C_WebRequest::GetAssetBundle_(std::string url, BundleCallback actionResult) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url);
  co_await done(req->send(*client));
  // The callback runs on either outcome, so a caller waiting for the bundle hears of a failure as
  // null. Nothing is logged here.
  engine::AssetBundle* bundle = failed(*req) ? nullptr : engine::AssetBundle::LoadFromMemory(bodyBytes(*req), url);
  call(actionResult, bundle);
}

engine::Task C_WebRequest::GetAudioClip_(std::string url, AudioCallback actionResult, int32_t audioType) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url);
  co_await done(req->send(*client));
  if (failed(*req)) {
    GameDebug::LogError(req->error() + " " + url);
    co_return;
  }
  // audioType is only a gate, tested after the download; it is not passed to the decoder.
  if (audioType != kAudioOggVorbis && audioType != kAudioUnknown) {
    GameDebug::LogError("Cannot decode audio type " + std::to_string(audioType) + " " + url);
    co_return;
  }
  if (auto* clip = decodeKept<engine::AudioClip>(*req, url)) call(actionResult, clip);
}

engine::Task C_WebRequest::Post_(std::string serverURL, engine::WebForm formData, TextCallback successCallback,
                                 TextCallback failCallback) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(serverURL, HttpMethod::Post);
  req->setForm(formData);
  co_await done(req->send(*client));
  answer(*req, failCallback, [&] { call(successCallback, body(*req)); });
}

engine::Task C_WebRequest::PostWithHead_(std::string serverURL, std::vector<std::string> heads, std::string formData,
                                         TextCallback successCallback, TextCallback failCallback) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(serverURL, HttpMethod::Post);
  // A rejected header ends the task before anything is sent, and the request with its partly set
  // headers is dropped.
  if (std::string bad = setHeads(*req, heads); !bad.empty()) {
    call(failCallback, bad);
    co_return;
  }
  req->setBody(std::move(formData));
  co_await done(req->send(*client));
  answer(*req, failCallback, [&] { call(successCallback, body(*req)); });
}

engine::Task C_WebRequest::UploadByPut_(std::string url, engine::Bytes contentBytes, ResultCallback actionResult,
                                        std::string contentType) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(url, HttpMethod::Put);
  // Only a rejected body or content type is caught here, and it reports false without sending.
  try {
    req->setBody(std::string(contentBytes.begin(), contentBytes.end()), contentType);
  } catch (const std::invalid_argument&) {
    call(actionResult, false);
    co_return;
  }
  co_await done(req->send(*client));
  // The outcome shrinks to a bool; the error text is not passed on.
  call(actionResult, !failed(*req));
}

engine::Task C_WebRequest::PutWithHead_(std::string serverURL, std::vector<std::string> heads, engine::Bytes data,
                                        DoneCallback successCallback, TextCallback failCallback) {
  auto client = this->client();
  auto req = std::make_unique<WebRequest>(serverURL, HttpMethod::Put);
  if (std::string bad = setHeads(*req, heads); !bad.empty()) {
    call(failCallback, bad);
    co_return;
  }
  req->setBody(std::string(data.begin(), data.end()));
  co_await done(req->send(*client));
  // The answer's body is not read, since the success callback takes no arguments.
  answer(*req, failCallback, [&] { call(successCallback); });
}

void C_WebRequest::Get(std::string url, TextCallback successCallback, TextCallback failCallback) {
  StartTask(Get_(std::move(url), std::move(successCallback), std::move(failCallback)));
}

void C_WebRequest::GetBytes(std::string url, BytesCallback successCallback, TextCallback failCallback) {
  StartTask(GetBytes_(std::move(url), std::move(successCallback), std::move(failCallback)));
}

void C_WebRequest::DownloadFile(std::string url, std::string downloadFilePath, ProgressCallback progressCallback,
                                TextCallback errorCallback, TextCallback completeCallback, bool breakpoint) {
  // The order differs between the two forms: breakpoint comes last here but third in
  // DownloadFile_.
  StartTask(DownloadFile_(std::move(url), std::move(downloadFilePath), breakpoint, std::move(progressCallback),
                          std::move(errorCallback), std::move(completeCallback)));
}

void C_WebRequest::GetTexture(std::string url, TextureCallback actionResult) {
  StartTask(GetTexture_(std::move(url), std::move(actionResult)));
}

void C_WebRequest::GetAssetBundle(std::string url, BundleCallback actionResult) {
  StartTask(GetAssetBundle_(std::move(url), std::move(actionResult)));
}

void C_WebRequest::GetAudioClip(std::string url, AudioCallback actionResult, int32_t audioType) {
  StartTask(GetAudioClip_(std::move(url), std::move(actionResult), audioType));
}

void C_WebRequest::Post(std::string serverURL, engine::WebForm formData, TextCallback successCallback,
                        TextCallback failCallback) {
  StartTask(Post_(std::move(serverURL), std::move(formData), std::move(successCallback), std::move(failCallback)));
}

void C_WebRequest::PostWithHead(std::string serverURL, std::vector<std::string> heads, std::string formData,
                                TextCallback successCallback, TextCallback failCallback) {
  StartTask(PostWithHead_(std::move(serverURL), std::move(heads), std::move(formData), std::move(successCallback),
                          std::move(failCallback)));
}

void C_WebRequest::UploadByPut(std::string url, engine::Bytes contentBytes, ResultCallback actionResult) {
  StartTask(UploadByPut_(std::move(url), std::move(contentBytes), std::move(actionResult), {}));
}

void C_WebRequest::PutWithHead(std::string serverURL, std::vector<std::string> heads, engine::Bytes data,
                               DoneCallback successCallback, TextCallback failCallback) {
  StartTask(PutWithHead_(std::move(serverURL), std::move(heads), std::move(data), std::move(successCallback),
                         std::move(failCallback)));
}

}  // namespace vastmoor
