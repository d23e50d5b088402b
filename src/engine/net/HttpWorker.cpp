#include "engine/net/HttpWorker.h"

#include <strings.h>
#include <cerrno>

#include <algorithm>
#include <cstring>

#include "engine/net/HttpTransfer.h"

namespace engine::netdetail {
namespace {

// Large reads keep a fast local server from being throttled by per-call overhead.
constexpr long kReceiveBuffer = 256 * 1024;

Transfer& of(void* userdata) { return *static_cast<Transfer*>(userdata); }

void announce(Transfer& t, TransferShared& s) {
  if (t.announced) return;
  t.announced = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    s.contentLength = static_cast<uint64_t>(length);
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  size_t length = size * count;
  if (t.parser.addLine({data, length})) {
    t.update([&](TransferShared& s) {
      s.code = t.parser.statusCode();
      s.headers = t.parser.headers();
      s.headersChanged = true;
    });
  }
  return length;
}

constexpr const char* kStoppedByHandler = "Download stopped by its handler";

// Tells the sink once what answer the body belongs to; the caller holds sinkMutex.
bool respond(Transfer& t) {
  if (t.responded) return true;
  t.responded = true;
  long code = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  return t.sink->onResponseWorker(code, t.parser.headers());
}

// The handler writes the blocks here; only their sizes travel to the main thread.
size_t handOver(Transfer& t, const char* data, size_t length) {
  const size_t block = t.config.blockSize;
  {
    std::lock_guard lock(t.sinkMutex);
    if (!t.sink) return length ? 0 : 1;
    bool ok = respond(t);
    for (size_t at = 0; ok && at < length; at += block)
      ok = t.sink->onDataWorker(data + at, std::min(block, length - at));
    if (!ok) {
      t.writeError = kStoppedByHandler;
      return length ? 0 : 1;
    }
  }
  t.update([&](TransferShared& s) {
    announce(t, s);
    for (size_t at = 0; at < length; at += block) s.blocks.push_back(std::min(block, length - at));
    s.downloaded += length;
  });
  return length;
}

size_t onWrite(char* data, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  size_t length = size * count;
  if (t.cancelled.load()) return length ? 0 : 1;
  switch (t.config.kind) {
    case DownloadHandler::Kind::File:
      if (std::fwrite(data, 1, length, t.file) != length) {
        t.writeError = "Cannot write file " + t.config.filePath + ": " + std::strerror(errno);
        return length ? 0 : 1;
      }
      break;
    case DownloadHandler::Kind::Buffer: t.buffer.append(data, length); break;
    case DownloadHandler::Kind::Script: {
      if (t.config.workerWrites) return handOver(t, data, length);
      bool pause = false;
      t.update([&](TransferShared& s) {
        announce(t, s);
        if (!s.pending.empty() && s.pending.size() + length > t.config.maxPending) {
          s.paused = pause = true;
          return;
        }
        s.pending.append(data, length);
        s.downloaded += length;
      });
      return pause ? CURL_WRITEFUNC_PAUSE : length;
    }
  }
  t.update([&](TransferShared& s) {
    announce(t, s);
    s.downloaded += length;
  });
  return length;
}

int onProgress(void* userdata, curl_off_t downloadTotal, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
  Transfer& t = of(userdata);
  if (t.cancelled.load()) return 1;
  // Called often while idle; only a change is worth a drain.
  auto dt = static_cast<uint64_t>(downloadTotal), ut = static_cast<uint64_t>(uploadTotal),
       up = static_cast<uint64_t>(uploaded);
  if (dt == t.lastDownloadTotal && ut == t.lastUploadTotal && up == t.lastUploaded) return 0;
  t.lastDownloadTotal = dt;
  t.lastUploadTotal = ut;
  t.lastUploaded = up;
  // curl knows no total for a chunked body; we do.
  if (t.config.chunked && ut == 0) ut = t.config.body.size();
  t.update([&](TransferShared& s) {
    s.downloadTotal = dt;
    s.uploadTotal = ut;
    s.uploaded = up;
  });
  return 0;
}

// A chunked body is handed to curl piece by piece; a redirect or retry rewinds it.
size_t onReadBody(char* out, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  if (t.cancelled.load()) return CURL_READFUNC_ABORT;
  const std::string& body = t.config.body;
  size_t n = std::min(size * count, body.size() - t.bodySent);
  std::memcpy(out, body.data() + t.bodySent, n);
  t.bodySent += n;
  return n;
}

int onSeekBody(void* userdata, curl_off_t offset, int origin) {
  Transfer& t = of(userdata);
  if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > t.config.body.size())
    return CURL_SEEKFUNC_CANTSEEK;
  t.bodySent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::string describe(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
    case CURLE_URL_MALFORMAT: return "Malformed URL";
    case CURLE_PARTIAL_FILE: return "Connection closed before the whole body arrived";
    default: break;
  }
  std::string text = curl_easy_strerror(code);
  if (detail && *detail) text += std::string(" (") + detail + ")";
  return text;
}

void complete(Transfer& t, WebRequestResult result, std::string error, bool bodyComplete, long code) {
  t.update([&](TransferShared& s) {
    s.done = true;
    s.result = result;
    s.error = std::move(error);
    s.bodyComplete = bodyComplete;
    if (code) s.code = code;
    s.buffer = std::move(t.buffer);
  });
}

void addHeader(Transfer& t, const std::string& line) { t.headerList = curl_slist_append(t.headerList, line.c_str()); }

}  // namespace

HttpWorker::HttpWorker() : multi_(curl_multi_init()) {}

HttpWorker::~HttpWorker() {
  if (multi_) curl_multi_cleanup(multi_);
}

void HttpWorker::submit(Op op, std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back({op, std::move(transfer)});
  }
  curl_multi_wakeup(multi_);
}

void HttpWorker::start(std::shared_ptr<Transfer> transfer) { submit(Op::Start, std::move(transfer)); }
void HttpWorker::cancel(std::shared_ptr<Transfer> transfer) { submit(Op::Cancel, std::move(transfer)); }
void HttpWorker::resume(std::shared_ptr<Transfer> transfer) { submit(Op::Resume, std::move(transfer)); }

void HttpWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
}

void HttpWorker::begin(const std::shared_ptr<Transfer>& shared) {
  Transfer& t = *shared;
  if (t.cancelled.load()) return;
  const TransferConfig& c = t.config;
  if (!multi_) return complete(t, WebRequestResult::ConnectionError, "Cannot start the HTTP engine", false, 0);
  if (c.kind == DownloadHandler::Kind::File) {
    t.file = std::fopen(c.filePath.c_str(), c.fileAppend ? "ab" : "wb");
    if (!t.file) {
      return complete(t, WebRequestResult::DataProcessingError,
                      "Cannot open file " + c.filePath + ": " + std::strerror(errno), false, 0);
    }
  }
  t.easy = curl_easy_init();
  if (!t.easy) {
    release(t);
    return complete(t, WebRequestResult::ConnectionError, "Cannot create the request", false, 0);
  }
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, c.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  if (c.redirectLimit > 0) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(c.redirectLimit));
  }
  if (c.timeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(c.timeoutSeconds) * 1000L);

  bool userContentType = false;
  for (auto& [name, value] : c.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) userContentType = true;
    // "Name;" is how curl sends a header with an empty value.
    addHeader(t, value.empty() ? name + ";" : name + ": " + value);
  }
  switch (c.method) {
    case HttpMethod::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
    case HttpMethod::Put: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT"); [[fallthrough]];
    case HttpMethod::Post:
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      if (c.chunked) {
        curl_easy_setopt(e, CURLOPT_READFUNCTION, onReadBody);
        curl_easy_setopt(e, CURLOPT_READDATA, &t);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, onSeekBody);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
        addHeader(t, "Transfer-Encoding: chunked");
      } else {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(c.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, c.body.data());
      }
      if (!userContentType) addHeader(t, c.contentType.empty() ? "Content-Type:" : "Content-Type: " + c.contentType);
      // Waiting for 100 Continue only costs a round trip with the servers we talk to.
      addHeader(t, "Expect:");
      break;
  }
  if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
    release(t);
    return complete(t, WebRequestResult::ConnectionError, "Cannot start the request", false, 0);
  }
  active_[&t] = shared;
}

void HttpWorker::release(Transfer& t) {
  if (t.easy) {
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.headerList) {
    curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
  }
  if (t.file) {
    std::fclose(t.file);
    t.file = nullptr;
  }
}

void HttpWorker::finish(Transfer& t, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  // The sink hears a body-less answer and closes its file before the main thread can
  // learn of the length or the end.
  bool sinkFailed = false;
  if (t.config.workerWrites) {
    std::lock_guard lock(t.sinkMutex);
    if (t.sink) {
      if (code == CURLE_OK && !respond(t)) sinkFailed = true;
      if (!t.sink->onFinishWorker()) sinkFailed = true;
      t.sink = nullptr;
    }
  }
  {
    std::lock_guard lock(t.mutex);
    announce(t, t.shared);
  }
  std::string fileError;
  if (t.file) {
    if (std::fclose(t.file) != 0) fileError = "Cannot write file " + t.config.filePath + ": " + std::strerror(errno);
    t.file = nullptr;
  }
  WebRequestResult result = WebRequestResult::Success;
  std::string error;
  bool body = false;
  if (t.cancelled.load()) {
    result = WebRequestResult::ConnectionError;
    error = "Request aborted";
  } else if (code == CURLE_WRITE_ERROR && !t.writeError.empty()) {
    result = WebRequestResult::DataProcessingError;
    error = t.writeError;
  } else if (code != CURLE_OK) {
    result = WebRequestResult::ConnectionError;
    error = describe(code, t.errorText);
  } else if (!fileError.empty()) {
    result = WebRequestResult::DataProcessingError;
    error = fileError;
  } else if (sinkFailed) {
    result = WebRequestResult::DataProcessingError;
    error = kStoppedByHandler;
  } else {
    body = true;
    if (status >= 400) {
      result = WebRequestResult::ProtocolError;
      error = t.parser.statusCode() == status ? t.parser.statusLine() : "HTTP/1.1 " + std::to_string(status);
    }
  }
  release(t);
  complete(t, result, std::move(error), body, status);
}

void HttpWorker::run() {
  for (;;) {
    std::vector<Command> commands;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      commands.swap(commands_);
      stopping = stopping_;
    }
    for (auto& c : commands) {
      switch (c.op) {
        case Op::Start: begin(c.transfer); break;
        case Op::Cancel:
          if (active_.count(c.transfer.get())) {
            release(*c.transfer);
            active_.erase(c.transfer.get());
          }
          break;
        case Op::Resume:
          if (active_.count(c.transfer.get())) curl_easy_pause(c.transfer->easy, CURLPAUSE_CONT);
          break;
      }
    }
    if (stopping) break;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message dies with its handle: copy it out before finishing.
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      char* owner = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
      auto* t = reinterpret_cast<Transfer*>(owner);
      auto it = active_.find(t);
      if (it == active_.end()) continue;
      auto keep = it->second;
      active_.erase(it);
      finish(*keep, code);
    }
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
  for (auto& [raw, t] : active_) {
    release(*t);
    complete(*t, WebRequestResult::ConnectionError, "Request aborted", false, 0);
  }
  active_.clear();
}

}  // namespace engine::netdetail
