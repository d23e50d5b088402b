// Guards the web view stand-in: pages loaded through the engine's web requests (nginx as the
// peer) with page-started before and finished or error after, and the should-close answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/webview/WebViewObject.h"

namespace {

using engine::WebViewObject;

class WebViewObjectThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("page.html", "<html>hello</html>");
    ASSERT_TRUE(nginx.start(root.path()));
    view = engine::GameObject::Create("web")->AddComponent<WebViewObject>();
    view->pageStarted.add([this](const std::string& url) { log.push_back("started " + url); });
    view->pageFinished.add([this](int status, const std::string& url) {
      log.push_back("finished " + std::to_string(status) + " " + url);
    });
    view->pageError.add([this](int code, const std::string&) { log.push_back("error " + std::to_string(code)); });
  }
  void loadAndWait(const std::string& url) {
    view->Load(url);
    for (int i = 0; i < 2000 && view->isLoading(); ++i) {
      engine.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  engine::Engine engine;
  engine::nettest::TempDir root;
  engine::nettest::NginxPeer nginx;
  WebViewObject* view = nullptr;
  std::vector<std::string> log;
};

// Fault: page events missing, out of order, or a failed page reported as finished.
TEST_F(WebViewObjectThreaded, LoadsPagesThroughWebRequests) {
  struct Case {
    std::string url;
    std::string last;
    std::string text;
  } cases[] = {
      {nginx.url("/page.html"), "finished 200 " + nginx.url("/page.html"), "<html>hello</html>"},
      {nginx.url("/missing.html"), "error 404", ""},
      {"file://" + root.path() + "/page.html", "finished 200 file://" + root.path() + "/page.html",
       "<html>hello</html>"},
      {"http://127.0.0.1:1/none", "error -1", ""},
  };
  for (const auto& c : cases) {
    log.clear();
    loadAndWait(c.url);
    ASSERT_EQ(log.size(), 2u) << c.url;
    EXPECT_EQ(log[0], "started " + c.url);
    EXPECT_EQ(log[1], c.last);
    if (!c.text.empty()) {
      EXPECT_EQ(view->pageText(), c.text);
    }
    EXPECT_EQ(view->url(), c.url);
  }
}

// Fault: a load replaced by another still reporting its own end.
TEST_F(WebViewObjectThreaded, ALaterLoadReplacesTheEarlierOne) {
  view->Load(nginx.url("/missing.html"));
  loadAndWait(nginx.url("/page.html"));
  for (int i = 0; i < 5; ++i) engine.step();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2], "finished 200 " + nginx.url("/page.html"));
}

// Fault: the should-close answer ignored, or closing without asking.
TEST_F(WebViewObjectThreaded, ShouldCloseDecides) {
  int closedCount = 0;
  view->closed.add([&] { ++closedCount; });
  view->Show();
  const int no = view->AddShouldClose([] { return false; });
  EXPECT_FALSE(view->RequestClose());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(closedCount, 0);
  view->AddShouldClose([] { return true; });  // the last one added decides
  EXPECT_TRUE(view->RequestClose());
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(view->isClosed());
  EXPECT_EQ(closedCount, 1);
  view->RemoveShouldClose(no);
  view->Show();
  EXPECT_TRUE(view->RequestClose());
}

}  // namespace
