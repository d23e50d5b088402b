/*
 * Holds a request's settings until send() copies them into a Transfer for the worker thread, then
 * brings results back to the main thread. The worker fills the transfer's shared block; a posted
 * drainTransfer() empties it under the lock and passes the contents to RequestState::apply(),
 * which updates the visible state and calls the handler. RequestState is shared by the request and
 * its operation, so the operation can still be read after the request is gone. Setters throw once
 * the request is sent, and finish() takes effect once per request.
 */
#include "engine/net/WebRequest.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>

#include "engine/net/HttpTransfer.h"
#include "engine/net/HttpWorker.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebForm.h"

namespace engine {
namespace netdetail {

// The main thread's view of a request; changes only in drains and in abort.
struct RequestState {
  bool sent = false;
  // Goes from false to true once, in finish(); later drains and aborts check it and return.
  bool done = false;
  WebRequestResult result = WebRequestResult::InProgress;
  std::string error;
  long code = 0;
  HeaderMap headers;
  std::string statusLine;
  uint64_t downloaded = 0;
  uint64_t downloadTotal = 0;
  uint64_t uploaded = 0;
  uint64_t uploadTotal = 0;
  // Limits the script handler to one onContentLength() call per request.
  bool announced = false;
  std::shared_ptr<DownloadHandler> handler;
  std::shared_ptr<Transfer> transfer;
  std::vector<std::function<void()>> completed;

  // The flag is set first, then the sink is cleared under its mutex, so once this returns the
  // worker can no longer reach the handler through the sink. The worker is told last, and only if
  // it still exists.
  void cancelTransfer() {
    if (!transfer) return;
    transfer->cancelled = true;
    {
      // Waits out a block the worker is writing right now.
      std::lock_guard lock(transfer->sinkMutex);
      transfer->sink = nullptr;
    }
    if (auto w = transfer->worker.lock()) w->cancel(transfer);
  }

  // The state is final before any callback runs, so a callback sees the finished request. The list
  // is moved to a local first, and the loop touches only that local, not the members. With notify
  // false the callbacks are dropped without being called.
  void finish(WebRequestResult r, std::string text, bool notify) {
    if (done) return;
    done = true;
    result = r;
    error = std::move(text);
    transfer.reset();
    auto callbacks = std::move(completed);
    completed.clear();
    if (!notify) return;
    for (auto& cb : callbacks)
      if (cb) cb();
  }

  void stopByHandler() {
    cancelTransfer();
    finish(WebRequestResult::DataProcessingError, "Download stopped by its handler", true);
  }

  // Runs on the main thread with a snapshot, without the transfer's lock, so handlers may call
  // back into the request. Each handler call can abort it, which is why done is checked again
  // before going on.
  void apply(TransferShared& s) {
    if (s.headersChanged) {
      headers = std::move(s.headers);
      statusLine = std::move(s.statusLine);
      code = s.code;
    }
    downloaded = s.downloaded;
    downloadTotal = s.downloadTotal;
    uploaded = s.uploaded;
    uploadTotal = s.uploadTotal;
    auto* script = handler && handler->kind() == DownloadHandler::Kind::Script
                       ? static_cast<DownloadHandlerScript*>(handler.get())
                       : nullptr;
    // Keep the handler alive even if a callback drops the request.
    auto keepHandler = handler;
    if (script) {
      if (!announced && s.contentLength) {
        announced = true;
        script->onContentLength(*s.contentLength);
        if (done) return;
      }
      // Splits the pending bytes into pieces of at most blockSize(): 10 bytes with a block size of
      // 4 arrive as 4, 4 and 2. A false return from the handler ends the request with
      // DataProcessingError.
      std::string_view rest = s.pending;
      while (!rest.empty()) {
        auto block = rest.substr(0, script->blockSize());
        rest.remove_prefix(block.size());
        if (!script->onData(block)) return stopByHandler();
        if (done) return;
      }
      for (size_t length : s.blocks) {
        if (!script->onBlockReceived(length)) return stopByHandler();
        if (done) return;
      }
    }
    if (!s.done) return;
    if (s.code) code = s.code;
    if (s.bodyComplete && !announced && s.contentLength && script) {
      announced = true;
      script->onContentLength(*s.contentLength);
      if (done) return;
    }
    // The buffer must be in place before finish(), because completion callbacks may read it.
    if (handler && handler->kind() == DownloadHandler::Kind::Buffer)
      static_cast<DownloadHandlerBuffer*>(handler.get())->data_ = std::move(s.buffer);
    if (s.bodyComplete && script) {
      script->onComplete();
      if (done) return;
    }
    finish(s.result, std::move(s.error), true);
  }
};

// The posted function holds a shared pointer, so the transfer outlives its queued drain.
void Transfer::postDrain() {
  if (!poster) return;
  poster([self = shared_from_this()] { drainTransfer(self); });
}

// Copies the running totals but swaps out the pending bytes and block lengths, so each is
// delivered once. The lock covers only this exchange, and the worker is not held up while handlers
// run.
void drainTransfer(const std::shared_ptr<Transfer>& t) {
  TransferShared taken;
  bool resume = false;
  {
    std::lock_guard lock(t->mutex);
    TransferShared& s = t->shared;
    taken.downloaded = s.downloaded;
    taken.downloadTotal = s.downloadTotal;
    taken.uploaded = s.uploaded;
    taken.uploadTotal = s.uploadTotal;
    taken.code = s.code;
    taken.headersChanged = s.headersChanged;
    if (s.headersChanged) {
      // Copied, not moved, so the transfer keeps its own headers.
      taken.headers = s.headers;
      taken.statusLine = s.statusLine;
    }
    s.headersChanged = false;
    taken.contentLength = s.contentLength;
    taken.pending.swap(s.pending);
    taken.blocks.swap(s.blocks);
    resume = s.paused;
    s.paused = false;
    // Cleared under the same lock that takes the data, so anything added afterwards can call for a
    // new drain.
    s.drainPosted = false;
    taken.done = s.done;
    if (s.done) {
      taken.bodyComplete = s.bodyComplete;
      taken.result = s.result;
      taken.error = std::move(s.error);
      taken.buffer = std::move(s.buffer);
    }
  }
  // The pending bytes have been taken by now, so a paused transfer has room again. It resumes
  // before the handlers run.
  if (resume && !t->cancelled.load())
    if (auto w = t->worker.lock()) w->resume(t);
  // If the request state is gone or already finished, the snapshot is discarded.
  auto owner = t->owner.lock();
  if (!owner || owner->done) return;
  owner->apply(taken);
}

}  // namespace netdetail

using netdetail::RequestState;

bool WebRequestOperation::isDone() const { return state_->done; }

// Gives 1 for any finished request, failed ones included, and 0 while the total is unknown. With
// 50 of 200 bytes received it gives 0.25.
float WebRequestOperation::progress() const {
  if (state_->done) return 1.0f;
  if (state_->downloadTotal == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(state_->downloaded) / static_cast<double>(state_->downloadTotal));
}

// On a finished request the callback runs at once, inside this call. Otherwise callbacks run in
// the order they were added, or not at all if the request is destroyed first.
void WebRequestOperation::setCompleted(std::function<void()> callback) {
  if (!callback) return;
  if (state_->done) return callback();
  state_->completed.push_back(std::move(callback));
}

namespace {

// Accepts visible ASCII without separators: "X-Id" passes, while "X Id", "X:Id" and an empty name
// fail.
bool isToken(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 32 || c >= 127) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

WebRequest::WebRequest(std::string url, HttpMethod method)
    : url_(std::move(url)), method_(method), state_(std::make_shared<RequestState>()) {}

// Destroying a running request cancels it silently: completion callbacks are not called, unlike in
// abort().
WebRequest::~WebRequest() {
  if (state_->sent && !state_->done) {
    state_->cancelTransfer();
    state_->finish(WebRequestResult::ConnectionError, "Request aborted", false);
  }
}

void WebRequest::requireUnsent(const char* what) const {
  if (state_->sent) throw std::logic_error(std::string("WebRequest: ") + what + " after send");
}

void WebRequest::setRequestHeader(std::string name, std::string value) {
  requireUnsent("setRequestHeader");
  if (!isToken(name)) throw std::invalid_argument("WebRequest: invalid header name \"" + name + "\"");
  // A line break would end this header early and turn the rest of the value into another header
  // line.
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0')
      throw std::invalid_argument("WebRequest: header \"" + name + "\" has a line break or NUL in its value");
  // Names match without regard to case, so setting "accept" after "Accept" replaces the value and
  // keeps the first spelling.
  for (auto& h : headers_) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) {
      h.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::setBody(std::string bytes, std::string contentType) {
  requireUnsent("setBody");
  for (char c : contentType)
    if (c == '\r' || c == '\n' || c == '\0')
      throw std::invalid_argument("WebRequest: content type has a line break or NUL");
  body_ = std::move(bytes);
  contentType_ = std::move(contentType);
}

// The content type carries the multipart boundary used in the body, so both must come from the
// same form.
void WebRequest::setForm(const WebForm& form) { setBody(form.body(), form.contentType()); }

void WebRequest::setDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
  requireUnsent("setDownloadHandler");
  handler_ = std::move(handler);
}

void WebRequest::setTimeout(int seconds) {
  requireUnsent("setTimeout");
  timeoutSeconds_ = seconds < 0 ? 0 : seconds;
}

void WebRequest::setRedirectLimit(int limit) {
  requireUnsent("setRedirectLimit");
  redirectLimit_ = limit < 0 ? 0 : limit;
}

void WebRequest::setChunkedTransfer(bool on) {
  requireUnsent("setChunkedTransfer");
  chunked_ = on;
}

std::shared_ptr<WebRequestOperation> WebRequest::send(WebClient& client) {
  requireUnsent("send");
  if (!handler_) handler_ = std::make_shared<DownloadHandlerBuffer>();
  auto t = std::make_shared<netdetail::Transfer>();
  auto& c = t->config;
  c.url = url_;
  c.method = method_;
  c.headers = headers_;
  // Moved to avoid copying a large body; a request can be sent only once, so it isn't needed here
  // again.
  c.body = std::move(body_);
  body_.clear();
  c.contentType = contentType_;
  c.timeoutSeconds = timeoutSeconds_;
  c.redirectLimit = redirectLimit_;
  c.chunked = chunked_;
  c.kind = handler_->kind();
  if (c.kind == DownloadHandler::Kind::File) {
    auto* file = static_cast<DownloadHandlerFile*>(handler_.get());
    c.filePath = file->path();
    c.fileAppend = file->append();
  } else if (c.kind == DownloadHandler::Kind::Script) {
    auto* script = static_cast<DownloadHandlerScript*>(handler_.get());
    c.maxPending = script->maxPending();
    c.blockSize = script->blockSize();
    c.workerWrites = script->writesOnWorker();
    // The sink is a raw pointer. It is set only for handlers that write on the worker, and
    // cancelTransfer() clears it.
    if (c.workerWrites) t->sink = script;
  }
  t->poster = client.poster();
  t->owner = state_;
  t->worker = client.worker();
  state_->sent = true;
  state_->handler = handler_;
  // Read from the config, since body_ has already been emptied.
  state_->uploadTotal = c.body.size();
  state_->transfer = t;
  // Comes last because the worker may pick up the transfer at once, so everything above must be
  // set by then.
  client.worker()->start(t);
  return std::make_shared<WebRequestOperation>(state_);
}

// Completion callbacks run before this returns. Does nothing before send() or after the end.
void WebRequest::abort() {
  if (!state_->sent || state_->done) return;
  state_->cancelTransfer();
  state_->finish(WebRequestResult::ConnectionError, "Request aborted", true);
}

bool WebRequest::isSent() const { return state_->sent; }
bool WebRequest::isDone() const { return state_->done; }
WebRequestResult WebRequest::result() const { return state_->result; }
const std::string& WebRequest::error() const { return state_->error; }
long WebRequest::responseCode() const { return state_->code; }
const HeaderMap& WebRequest::responseHeaders() const { return state_->headers; }
const std::string& WebRequest::statusLine() const { return state_->statusLine; }

// A missing header and one with an empty value both give an empty string.
std::string WebRequest::responseHeader(std::string_view name) const {
  auto it = state_->headers.find(std::string(name));
  return it == state_->headers.end() ? std::string() : it->second;
}

// Without a body there is nothing to measure, so this jumps from 0 to 1 once a response code
// arrives or the request ends.
float WebRequest::uploadProgress() const {
  const auto& s = *state_;
  if (s.uploadTotal == 0) return (s.done || s.code > 0) ? 1.0f : 0.0f;
  if (s.uploaded >= s.uploadTotal) return 1.0f;
  return static_cast<float>(static_cast<double>(s.uploaded) / static_cast<double>(s.uploadTotal));
}

float WebRequest::downloadProgress() const { return WebRequestOperation(state_).progress(); }

uint64_t WebRequest::uploadedBytes() const { return state_->uploaded; }

uint64_t WebRequest::downloadedBytes() const { return state_->downloaded; }

}  // namespace engine
