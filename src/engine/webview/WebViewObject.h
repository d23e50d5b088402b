#pragma once
// The in-app web view. This platform has no browser engine: the stand-in loads pages through the
// engine's web requests (http, https and local addresses) and raises the page events, but draws
// nothing; `pageText` holds what the last page answered. Main thread only.
//
// Load raises pageStarted with the address at once; pageFinished (status, address) or pageError
// (code, message) follows in a later frame. RequestClose asks the should-close handlers (the
// last one added decides, as with a multicast delegate; none means yes) and, on yes, stops
// loading, hides and raises closed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {

class WebClient;
class WebRequest;
class WebRequestOperation;

class WebViewObject : public Cloneable<WebViewObject> {
 public:
  WebViewObject();
  // A copy keeps no page and no handlers.
  WebViewObject(const WebViewObject& other);
  ~WebViewObject() override;

  void Load(const std::string& url);
  void Reload();
  void Stop();
  void Show() { visible_ = true; }
  void Hide() { visible_ = false; }
  // True when it closed.
  bool RequestClose();

  const std::string& url() const { return url_; }
  bool isLoading() const { return request_ != nullptr; }
  bool isVisible() const { return visible_; }
  bool isClosed() const { return closed_; }
  const std::string& pageText() const { return text_; }

  Event<const std::string&> pageStarted;
  Event<int, const std::string&> pageFinished;
  Event<int, const std::string&> pageError;
  Event<> closed;
  int AddShouldClose(std::function<bool()> handler);
  void RemoveShouldClose(int id);

  void OnDestroy() override;

 private:
  std::shared_ptr<WebClient> client_;
  std::unique_ptr<WebRequest> request_;
  std::shared_ptr<WebRequestOperation> operation_;
  std::vector<std::pair<int, std::function<bool()>>> shouldClose_;
  int nextId_ = 1;
  int loads_ = 0;  // a completion of an earlier load is ignored
  std::string url_;
  std::string text_;
  bool visible_ = false;
  bool closed_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine
