#pragma once
// The fixture of the HTTP suites: peers started once per suite, a client per test whose
// completions land in the test's own queue.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "engine/net/test/HttpPeers.h"
#include "engine/net/test/NetTestQueue.h"

namespace engine::nettest {

class WebRequestThreaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peers = new HttpPeers();
    ASSERT_TRUE(peers->start()) << "nginx or the test server did not start";
  }
  static void TearDownTestSuite() {
    delete peers;
    peers = nullptr;
  }

  // Sends and drains until done; the request is handed back for the checks.
  std::unique_ptr<WebRequest> run(std::unique_ptr<WebRequest> req) {
    auto op = req->send(client);
    EXPECT_TRUE(queue.runUntil([&] { return op->isDone(); })) << req->url();
    return req;
  }

  static std::string body(const WebRequest& req) {
    auto* buffer = dynamic_cast<DownloadHandlerBuffer*>(req.downloadHandler().get());
    return buffer ? buffer->data() : std::string();
  }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static inline HttpPeers* peers = nullptr;
  NetTestQueue queue;
  WebClient client{queue.poster()};
};

}  // namespace engine::nettest
