#pragma once
// One HTTP request, used from the main thread: set it up, send it through a WebClient,
// then poll the returned operation (or wait for its completed callback). Everything it
// reports changes only while the main thread drains its queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/DownloadHandler.h"
#include "engine/net/HttpHeaders.h"

namespace engine {

class WebClient;
class WebForm;

enum class HttpMethod { Get, Post, Put, Head };

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

namespace netdetail {
struct RequestState;
}

class WebRequestOperation {
 public:
  explicit WebRequestOperation(std::shared_ptr<netdetail::RequestState> state) : state_(std::move(state)) {}
  bool isDone() const;
  // The download progress, 1 once done.
  float progress() const;
  // Called once on the main thread when the request is done (also after abort); at once
  // when it already is.
  void setCompleted(std::function<void()> callback);

 private:
  std::shared_ptr<netdetail::RequestState> state_;
};

class WebRequest {
 public:
  static constexpr int kDefaultRedirectLimit = 32;

  // url: http:// or https://, or a local address ("file://" + path, a "jar:" package path,
  // a plain path) that the worker reads itself. A local answer looks like an HTTP one to
  // everything downstream: 200, 206 for a satisfiable "Range", 416 past the end, with
  // Content-Length and Content-Range; an unreadable file is a ConnectionError naming it.
  explicit WebRequest(std::string url, HttpMethod method = HttpMethod::Get);
  // A running request is cancelled without its completed callbacks.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Setup, before send. Misuse (a header name or value that would break the request,
  // setup after send) throws std::invalid_argument / std::logic_error.
  void setRequestHeader(std::string name, std::string value);
  // Raw body; an empty content type sends none unless a header names one.
  void setBody(std::string bytes, std::string contentType = {});
  void setForm(const WebForm& form);
  // Without one, the body goes to a buffer handler.
  void setDownloadHandler(std::shared_ptr<DownloadHandler> handler);
  // 0: no limit.
  void setTimeout(int seconds);
  // 0: redirects are not followed and the 3xx response is the result.
  void setRedirectLimit(int limit);
  // A body goes out as "Transfer-Encoding: chunked" instead of with a Content-Length
  // (HTTP/1.1 servers only); a request without a body is unaffected.
  void setChunkedTransfer(bool on);
  bool chunkedTransfer() const { return chunked_; }

  std::shared_ptr<WebRequestOperation> send(WebClient& client);
  // Stops a running request: done at once, error "Request aborted", no more handler calls.
  void abort();

  const std::string& url() const { return url_; }
  HttpMethod method() const { return method_; }
  bool isSent() const;
  bool isDone() const;
  WebRequestResult result() const;
  // Empty on success; otherwise the network error or the status line of an HTTP error.
  const std::string& error() const;
  long responseCode() const;
  // "HTTP/1.1 304 Not Modified" as the last answer's status line read; empty before it.
  const std::string& statusLine() const;
  std::string responseHeader(std::string_view name) const;
  const HeaderMap& responseHeaders() const;
  float uploadProgress() const;
  float downloadProgress() const;
  uint64_t uploadedBytes() const;
  uint64_t downloadedBytes() const;
  const std::shared_ptr<DownloadHandler>& downloadHandler() const { return handler_; }

 private:
  void requireUnsent(const char* what) const;

  std::string url_;
  HttpMethod method_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  std::string contentType_;
  int timeoutSeconds_ = 0;
  int redirectLimit_ = kDefaultRedirectLimit;
  bool chunked_ = false;
  std::shared_ptr<DownloadHandler> handler_;
  std::shared_ptr<netdetail::RequestState> state_;
};

}  // namespace engine
