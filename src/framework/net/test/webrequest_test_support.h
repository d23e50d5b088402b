#pragma once
// Shared by the HTTP helper suites: nginx over a folder of known files, the test's own
// server for what nginx would answer differently, an engine whose frames the tests step.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/net/test/HttpPeers.h"
#include "framework/net/C_WebRequest.h"
#include "framework/test_support/StepUntil.h"

namespace vastmoor::webtest {

using engine::nettest::MiniHttpServer;
using engine::nettest::MiniRequest;

inline std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// What the own server saw last, for the checks.
struct SeenRequests {
  std::mutex mutex;
  std::string lastRange = "<none>";
  void saw(const MiniRequest& req) {
    std::lock_guard lock(mutex);
    auto it = req.headers.find("Range");
    lastRange = it == req.headers.end() ? "<none>" : it->second;
  }
  std::string range() {
    std::lock_guard lock(mutex);
    return lastRange;
  }
};

struct Peers {
  engine::nettest::TempDir root;
  engine::nettest::NginxPeer nginx;
  MiniHttpServer mini;
  SeenRequests seen;
  std::string data = engine::nettest::patternBytes(3 * engine::nettest::kMiB + 12345);
  std::string big = engine::nettest::patternBytes(8 * engine::nettest::kMiB + 12345);

  bool start() {
    root.write("data.bin", data);
    root.write("big.bin", big);
    return nginx.start(root.path()) &&
           mini.start([this](const MiniRequest& r, int fd, const std::atomic<bool>&) { answer(r, fd); });
  }

  // /echo answers the method, the two headers the tests set and the body, as text;
  // /whole/data.bin answers the whole file with 200 whatever the range.
  void answer(const MiniRequest& req, int fd) {
    seen.saw(req);
    auto header = [&](const char* name) {
      auto it = req.headers.find(name);
      return it == req.headers.end() ? std::string("<none>") : it->second;
    };
    if (req.target == "/echo") {
      std::string text = req.method + "|" + header("Content-Type") + "|" + header("X-Custom") + "|" + req.body;
      MiniHttpServer::send(fd, MiniHttpServer::response(200, "OK", text));
    } else if (req.target == "/whole/data.bin") {
      MiniHttpServer::send(fd, MiniHttpServer::response(200, "OK", data));
    } else {
      MiniHttpServer::send(fd, MiniHttpServer::response(404, "Not Found", "no such page"));
    }
  }
};

// One engine per test with the helper on its own object; peers once per suite.
class WebRequestFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peers = new Peers();
    ASSERT_TRUE(peers->start()) << "nginx or the test server did not start";
  }
  static void TearDownTestSuite() {
    delete peers;
    peers = nullptr;
  }

  WebRequestFixture() {
    C_WebRequest::ResetForTests();
    web = C_WebRequest::Instance().get();
  }
  ~WebRequestFixture() override { C_WebRequest::ResetForTests(); }

  // Steps frames until the condition holds; false after a generous wall-clock bound.
  bool stepUntil(const std::function<bool()>& condition, double seconds = 60.0) {
    return vastmoor::testing::StepUntil(engine, condition, vastmoor::testing::Seconds(seconds));
  }

  // Runs a task on the helper to its end.
  bool run(engine::Task task) {
    auto handle = web->StartTask(std::move(task));
    return stepUntil([&] { return !web->isTaskRunning(handle); });
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static inline Peers* peers = nullptr;
  engine::Engine engine;
  C_WebRequest* web = nullptr;
  std::thread::id mainThread = std::this_thread::get_id();
};

}  // namespace vastmoor::webtest
