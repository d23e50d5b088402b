#include <gtest/gtest.h>

#include <thread>

#include "engine/net/test/WebRequestFixture.h"

namespace {

using namespace engine;
using namespace engine::nettest;

// Writes down what the engine calls, and where.
struct Recorder : DownloadHandlerScript {
  using DownloadHandlerScript::DownloadHandlerScript;
  std::vector<std::string> events;
  std::string data;
  size_t largestBlock = 0;
  bool offMainThread = false;
  std::thread::id mainThread = std::this_thread::get_id();
  std::function<bool()> onBlock;
  std::function<void()> onLength;

  void note(const std::string& e) {
    if (std::this_thread::get_id() != mainThread) offMainThread = true;
    if (e != "data" || events.empty() || events.back() != "data") events.push_back(e);
  }
  void onContentLength(uint64_t n) override {
    note("length " + std::to_string(n));
    if (onLength) onLength();
  }
  bool onData(std::string_view block) override {
    note("data");
    data += block;
    largestBlock = std::max(largestBlock, block.size());
    return onBlock ? onBlock() : true;
  }
  void onComplete() override { note("complete"); }
};

// Guards: a script handler hears the length first, then the blocks in order, then completion once, all on the main
// thread.
TEST_F(WebRequestThreaded, ScriptHandlerCallbackOrder) {
  struct Case {
    std::string url;
    size_t maxPending;
    std::string expected;
    std::vector<std::string> events;
  };
  const size_t normal = DownloadHandlerScript::kDefaultMaxPending;
  const std::vector<Case> cases = {
      {peers->nginx.url("/data.bin"), normal, peers->data, {"length 1048576", "data", "complete", "done"}},
      {peers->mini.url("/chunked"), normal, "first-second-third", {"data", "complete", "done"}},
      {peers->mini.url("/nothing"), normal, "no such page", {"length 12", "data", "complete", "done"}},
      // A small pending limit pauses the transfer between drains; nothing may be lost or repeated.
      {peers->nginx.url("/big.bin"), 64 * 1024, peers->big, {"length 8388608", "data", "complete", "done"}},
      // A local file reaches the handler as the same file over HTTP does, pauses included.
      {peers->fileUrl("data.bin"), normal, peers->data, {"length 1048576", "data", "complete", "done"}},
      {peers->fileUrl("big.bin"), 64 * 1024, peers->big, {"length 8388608", "data", "complete", "done"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto handler = std::make_shared<Recorder>(DownloadHandlerScript::kDefaultBlockSize, c.maxPending);
    WebRequest req(c.url);
    req.setDownloadHandler(handler);
    auto op = req.send(client);
    op->setCompleted([&] { handler->note("done"); });
    ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
    EXPECT_EQ(handler->events, c.events);
    if (!c.expected.empty()) {
      EXPECT_TRUE(handler->data == c.expected);
    }
    EXPECT_LE(handler->largestBlock, DownloadHandlerScript::kDefaultBlockSize);
    EXPECT_FALSE(handler->offMainThread);
  }
}

// Guards: after an abort, or a handler that says stop, no block, completion or second done callback arrives.
TEST_F(WebRequestThreaded, StoppingMidDownloadEndsAllCallbacks) {
  struct Case {
    std::string name;
    bool abortFromHandler;
    WebRequestResult result;
    std::string error;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"abort", true, WebRequestResult::ConnectionError, "Request aborted", peers->nginx.url("/big.bin")},
      {"handler says stop", false, WebRequestResult::DataProcessingError, "Download stopped by its handler",
       peers->nginx.url("/big.bin")},
      {"abort, local file", true, WebRequestResult::ConnectionError, "Request aborted", peers->fileUrl("big.bin")},
      {"handler says stop, local file", false, WebRequestResult::DataProcessingError,
       "Download stopped by its handler", peers->fileUrl("big.bin")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A small pending limit keeps most of the 8 MiB on the server when the stop comes.
    auto handler = std::make_shared<Recorder>(16 * 1024, 64 * 1024);
    WebRequest req(c.url);
    handler->onBlock = [&] {
      if (!c.abortFromHandler) return false;
      req.abort();
      return true;
    };
    req.setDownloadHandler(handler);
    auto op = req.send(client);
    int done = 0;
    op->setCompleted([&] { ++done; });
    ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
    // A later request on the same worker drains whatever the stopped one had in flight.
    run(std::make_unique<WebRequest>(peers->nginx.url("/data.bin")));
    EXPECT_EQ(handler->events, (std::vector<std::string>{"length 8388608", "data"}));
    EXPECT_EQ(handler->data.size(), 16u * 1024);
    EXPECT_EQ(req.result(), c.result);
    EXPECT_EQ(req.error(), c.error);
    EXPECT_EQ(done, 1);
  }
}

// Guards: data that arrives between two frames is handed over in the next drain, not one post per received block.
TEST_F(WebRequestThreaded, DataBetweenFramesArrivesInOneDrain) {
  auto handler = std::make_shared<Recorder>();
  WebRequest script(peers->nginx.url("/big.bin"));
  script.setDownloadHandler(handler);
  TempDir dir;
  WebRequest file(peers->nginx.url("/big.bin"));
  file.setDownloadHandler(std::make_shared<DownloadHandlerFile>(dir.file("big.bin")));
  auto a = script.send(client);
  auto b = file.send(client);
  size_t mostQueued = 0;
  for (int frame = 0; frame < 2000 && !(a->isDone() && b->isDone()); ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    mostQueued = std::max(mostQueued, queue.size());
    queue.drain();
  }
  EXPECT_TRUE(a->isDone() && b->isDone());
  EXPECT_LE(mostQueued, 2u);  // one pending drain per running request at most
  EXPECT_TRUE(handler->data == peers->big);
  EXPECT_TRUE(readFile(dir.file("big.bin")) == peers->big);
  EXPECT_EQ(file.downloadedBytes(), peers->big.size());
}

// Guards: lengths past 4 GiB reach the handler and the request unwrapped.
TEST_F(WebRequestThreaded, LengthsPastFourGiBDoNotWrap) {
  constexpr uint64_t huge = uint64_t{5} << 30;
  auto head = std::make_shared<Recorder>();
  WebRequest probe(peers->nginx.url("/huge.bin"), HttpMethod::Head);
  probe.setDownloadHandler(head);
  auto op = probe.send(client);
  ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
  EXPECT_EQ(head->events, (std::vector<std::string>{"length " + std::to_string(huge), "complete"}));
  EXPECT_EQ(probe.responseHeader("Content-Length"), std::to_string(huge));

  auto get = std::make_shared<Recorder>();
  WebRequest req(peers->nginx.url("/huge.bin"));
  req.setDownloadHandler(get);
  get->onLength = [&] { req.abort(); };
  op = req.send(client);
  ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
  EXPECT_EQ(get->events, (std::vector<std::string>{"length " + std::to_string(huge)}));
}

}  // namespace
