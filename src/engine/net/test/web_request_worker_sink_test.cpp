#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/net/test/WebRequestFixture.h"

namespace {

using namespace engine;
using namespace engine::nettest;

// A handler that takes its blocks on the network thread; writes down what arrives where.
struct WorkerSink : DownloadHandlerScript {
  using DownloadHandlerScript::DownloadHandlerScript;
  std::thread::id mainThread = std::this_thread::get_id();
  // Network thread.
  long code = -1;
  std::string contentRange;
  std::string data;
  size_t largestBlock = 0;
  bool onMainThread = false;
  int responses = 0, finishes = 0;
  bool stopAtResponse = false;
  size_t stopAfter = SIZE_MAX;  // bytes taken before onDataWorker says stop
  std::atomic<int> callsAfterAbort{0};
  std::atomic<bool> aborted{false};
  // Main thread.
  std::vector<std::string> events;
  uint64_t reported = 0;
  bool offMainThread = false;
  std::function<void()> onBlock;

  void worker() {
    if (std::this_thread::get_id() == mainThread) onMainThread = true;
    if (aborted) ++callsAfterAbort;
  }
  void note(const std::string& e) {
    if (std::this_thread::get_id() != mainThread) offMainThread = true;
    if (e != "block" || events.empty() || events.back() != "block") events.push_back(e);
  }

  bool writesOnWorker() const override { return true; }
  bool onResponseWorker(long c, const HeaderMap& headers) override {
    worker();
    ++responses;
    code = c;
    auto it = headers.find("Content-Range");
    if (it != headers.end()) contentRange = it->second;
    return !stopAtResponse;
  }
  bool onDataWorker(const char* bytes, size_t length) override {
    worker();
    if (data.size() >= stopAfter) return false;
    data.append(bytes, length);
    largestBlock = std::max(largestBlock, length);
    return true;
  }
  bool onFinishWorker() override {
    worker();
    ++finishes;
    return true;
  }
  void onContentLength(uint64_t n) override { note("length " + std::to_string(n)); }
  bool onData(std::string_view) override {
    note("bytes on the main thread");
    return true;
  }
  bool onBlockReceived(size_t length) override {
    note("block");
    reported += length;
    if (onBlock) onBlock();
    return true;
  }
  void onComplete() override { note("complete"); }
};

// Guards: a worker-side handler gets the final status, every byte in order in blocks of at most its block size and
// one finish on the network thread, while the main thread hears only sizes that add up to the body.
TEST_F(WebRequestThreaded, WorkerSinkTakesTheBodyOffTheMainThread) {
  struct Case {
    std::string url;
    HttpMethod method;
    std::string range;
    long code;
    std::string expected;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {peers->nginx.url("/big.bin"), HttpMethod::Get, "", 200, peers->big, {"length 8388608", "block", "complete"}},
      {peers->nginx.url("/big.bin"),
       HttpMethod::Get,
       "bytes=1000-",
       206,
       peers->big.substr(1000),
       {"length 8387608", "block", "complete"}},
      {peers->mini.url("/chunked"), HttpMethod::Get, "", 200, "first-second-third", {"block", "complete"}},
      {peers->mini.url("/nothing"), HttpMethod::Get, "", 404, "no such page", {"length 12", "block", "complete"}},
      // No body at all: the status still reaches the handler, at the end.
      {peers->nginx.url("/huge.bin"), HttpMethod::Head, "", 200, "", {"length 5368709120", "complete"}},
      // Local files answer the handler as the server does.
      {peers->fileUrl("big.bin"), HttpMethod::Get, "", 200, peers->big, {"length 8388608", "block", "complete"}},
      {peers->root.file("big.bin"),
       HttpMethod::Get,
       "bytes=1000-",
       206,
       peers->big.substr(1000),
       {"length 8387608", "block", "complete"}},
      {peers->fileUrl("huge.bin"), HttpMethod::Head, "", 200, "", {"length 5368709120", "complete"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.range);
    auto sink = std::make_shared<WorkerSink>(64 * 1024);
    WebRequest req(c.url, c.method);
    if (!c.range.empty()) req.setRequestHeader("Range", c.range);
    req.setDownloadHandler(sink);
    auto op = req.send(client);
    ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
    EXPECT_EQ(sink->events, c.events);
    EXPECT_EQ(sink->code, c.code);
    EXPECT_EQ(sink->responses, 1);
    EXPECT_EQ(sink->finishes, 1);
    EXPECT_TRUE(sink->data == c.expected);
    EXPECT_EQ(sink->reported, c.expected.size());
    EXPECT_LE(sink->largestBlock, size_t{64 * 1024});
    EXPECT_FALSE(sink->onMainThread);
    EXPECT_FALSE(sink->offMainThread);
    if (c.range.empty())
      EXPECT_TRUE(sink->contentRange.empty());
    else
      EXPECT_EQ(sink->contentRange, "bytes 1000-8388607/8388608");
  }
}

// Guards: a worker-side handler that says stop ends the request with the handler's error, and after an abort it is
// never called again (the main thread may free it at once).
TEST_F(WebRequestThreaded, WorkerSinkStopsAndIsLeftAloneAfterAbort) {
  struct Case {
    std::string name;
    bool stopAtResponse;
    size_t stopAfter;
    bool abortOnBlock;
    WebRequestResult result;
    std::string error;
    int finishes;
  };
  const std::vector<Case> cases = {
      {"stop at the response", true, SIZE_MAX, false, WebRequestResult::DataProcessingError,
       "Download stopped by its handler", 1},
      {"stop mid-body", false, 1 << 20, false, WebRequestResult::DataProcessingError, "Download stopped by its handler",
       1},
      {"abort from the main thread", false, SIZE_MAX, true, WebRequestResult::ConnectionError, "Request aborted", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sink = std::make_shared<WorkerSink>(16 * 1024);
    sink->stopAtResponse = c.stopAtResponse;
    sink->stopAfter = c.stopAfter;
    WebRequest req(peers->nginx.url("/big.bin"));
    if (c.abortOnBlock) {
      sink->onBlock = [&] {
        req.abort();
        sink->aborted = true;
      };
    }
    req.setDownloadHandler(sink);
    auto op = req.send(client);
    ASSERT_TRUE(queue.runUntil([&] { return op->isDone(); }));
    // A later request on the same worker runs after whatever the stopped one had in flight.
    run(std::make_unique<WebRequest>(peers->nginx.url("/data.bin")));
    EXPECT_EQ(req.result(), c.result);
    EXPECT_EQ(req.error(), c.error);
    EXPECT_EQ(sink->callsAfterAbort.load(), 0);
    if (!c.abortOnBlock) {
      EXPECT_EQ(sink->finishes, c.finishes);
      EXPECT_LT(sink->data.size(), peers->big.size());
    }
    EXPECT_TRUE(peers->big.compare(0, sink->data.size(), sink->data) == 0);
  }
}

}  // namespace
