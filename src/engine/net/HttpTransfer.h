#pragma once
// What one request shares between the main thread and the HTTP worker. The worker
// fills `shared` under the mutex and keeps at most one drain posted to the main
// thread; the drain takes everything gathered so far in one go, so the delivery rate
// never depends on the frame rate.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/DownloadHandler.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/NetPoster.h"
#include "engine/net/WebRequest.h"

namespace engine::netdetail {

class HttpWorker;
struct RequestState;
struct CurlApi;

struct TransferConfig {
  std::string url;
  HttpMethod method = HttpMethod::Get;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;
  int timeoutSeconds = 0;
  int redirectLimit = WebRequest::kDefaultRedirectLimit;
  bool chunked = false;
  DownloadHandler::Kind kind = DownloadHandler::Kind::Buffer;
  std::string filePath;
  bool fileAppend = false;
  size_t maxPending = DownloadHandlerScript::kDefaultMaxPending;
  size_t blockSize = DownloadHandlerScript::kDefaultBlockSize;
  bool workerWrites = false;  // the script handler takes the blocks on the worker
};

struct TransferShared {
  uint64_t downloaded = 0;
  uint64_t downloadTotal = 0;  // 0: unknown
  uint64_t uploaded = 0;
  uint64_t uploadTotal = 0;
  long code = 0;
  HeaderMap headers;
  std::string statusLine;
  bool headersChanged = false;
  std::optional<uint64_t> contentLength;
  std::string pending;         // script handler blocks not yet delivered
  std::vector<size_t> blocks;  // sizes of the blocks a worker-side handler took, not yet reported
  bool paused = false;         // the worker paused the transfer until a drain takes `pending`
  bool drainPosted = false;
  bool done = false;
  bool bodyComplete = false;  // the transfer itself succeeded, whatever the status
  WebRequestResult result = WebRequestResult::InProgress;
  std::string error;
  std::string buffer;  // buffer handler body, handed over when done
};

struct Transfer : std::enable_shared_from_this<Transfer> {
  TransferConfig config;
  NetPoster poster;
  std::weak_ptr<RequestState> owner;  // main thread only
  std::weak_ptr<HttpWorker> worker;
  std::atomic<bool> cancelled{false};

  // The handler that writes on the worker; the main thread clears it when it lets go of
  // the request, so no handler call runs once cancelTransfer returned.
  std::mutex sinkMutex;
  DownloadHandlerScript* sink = nullptr;

  std::mutex mutex;
  TransferShared shared;

  // Worker thread only.
  const CurlApi* curl = nullptr;  // what `easy` is driven with
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::FILE* file = nullptr;
  HttpHeaders parser;
  std::string buffer;
  size_t bodySent = 0;  // how far a chunked body has gone out
  bool announced = false;
  bool responded = false;  // the sink heard the response
  uint64_t lastDownloadTotal = 0, lastUploadTotal = 0, lastUploaded = 0;
  std::string writeError;
  char errorText[CURL_ERROR_SIZE] = {};

  // A local file or package entry, read by the worker itself instead of an easy handle.
  bool local = false;
  std::string sourcePath;
  std::FILE* source = nullptr;
  std::string sourceBytes;  // a package entry, whole
  size_t sourceAt = 0;      // in sourceBytes
  uint64_t sourceLeft = 0;  // bytes of the answer not read yet
  std::string piece;        // read but not yet taken by a paused handler
  bool sourcePaused = false;
  std::optional<uint64_t> localLength;
  std::string localError;

  // Changes the shared part under the lock and makes sure a drain is on its way.
  template <class F>
  void update(F&& change) {
    bool post = false;
    {
      std::lock_guard lock(mutex);
      change(shared);
      post = !shared.drainPosted;
      shared.drainPosted = true;
    }
    if (post) postDrain();
  }
  void postDrain();
};

// The path a local address names: "file://" + path (also "file:" + path and
// "file://localhost" + path), a "jar:" package path as it stands, or a plain path (no "://").
// None for a network address.
std::optional<std::string> localPathOf(std::string_view url);

// Runs on the main thread: hands what the worker gathered to the request.
void drainTransfer(const std::shared_ptr<Transfer>& transfer);

}  // namespace engine::netdetail
