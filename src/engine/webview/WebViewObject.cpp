/*
 * Loads one page at a time through a WebRequest and reports its progress by events. Load and Stop
 * both raise loads_, and each completion carries the number of its load, so one that arrives after
 * a newer Load or a Stop is dropped. The client is made by the first Load and kept for later ones.
 */
#include "engine/webview/WebViewObject.h"

#include "engine/Engine.h"
#include "engine/net/DownloadHandler.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"

namespace engine {

WebViewObject::WebViewObject() = default;

WebViewObject::WebViewObject(const WebViewObject& other) : Cloneable<WebViewObject>(other), visible_(other.visible_) {}

WebViewObject::~WebViewObject() { Stop(); }

void WebViewObject::Load(const std::string& url) {
  Stop();
  url_ = url;
  closed_ = false;
  pageStarted(url);
  if (!client_) {
    NetPoster post = [](std::function<void()>) {};
    if (Engine* e = Engine::current()) post = e->weakPoster();
    client_ = std::make_shared<WebClient>(std::move(post));
  }
  try {
    request_ = std::make_unique<WebRequest>(url);
    operation_ = request_->send(*client_);
  } catch (const std::exception& e) {
    // A failure here is reported before Load returns, with -1 in place of a status.
    request_.reset();
    pageError(-1, e.what());
    return;
  }
  // alive_ dies with this object, so the callback tests it before touching any member.
  std::weak_ptr<int> alive = alive_;
  const int load = ++loads_;
  operation_->setCompleted([this, alive, load] {
    if (alive.expired() || load != loads_ || !request_) return;
    WebRequest* req = request_.get();
    const auto result = req->result();
    const int status = static_cast<int>(req->responseCode());
    // Copied because a handler may call Load, which overwrites url_ while the event still refers
    // to the address.
    const std::string where = url_;
    std::string error = req->error();
    if (auto* buffer = dynamic_cast<DownloadHandlerBuffer*>(req->downloadHandler().get())) text_ = buffer->data();
    auto keep = std::move(request_);  // done: not loading any more while the events run
    operation_.reset();
    if (result == WebRequestResult::Success)
      pageFinished(status, where);
    else
      pageError(result == WebRequestResult::ProtocolError ? status : -1, error);
  });
}

void WebViewObject::Reload() {
  if (!url_.empty()) Load(url_);
}

void WebViewObject::Stop() {
  // Raised before the abort, so a completion set off by it is already out of date.
  ++loads_;
  if (request_) request_->abort();
  request_.reset();
  operation_.reset();
}

bool WebViewObject::RequestClose() {
  bool yes = true;
  // Works on a copy, so a handler may add or remove handlers while they are being asked.
  auto handlers = shouldClose_;
  for (auto& [id, fn] : handlers)
    if (fn) yes = fn();
  if (!yes) return false;
  Stop();
  visible_ = false;
  closed_ = true;
  closed();
  return true;
}

int WebViewObject::AddShouldClose(std::function<bool()> handler) {
  shouldClose_.emplace_back(nextId_, std::move(handler));
  return nextId_++;
}

void WebViewObject::RemoveShouldClose(int id) {
  std::erase_if(shouldClose_, [id](const auto& p) { return p.first == id; });
}

void WebViewObject::OnDestroy() { Stop(); }

}  // namespace engine
