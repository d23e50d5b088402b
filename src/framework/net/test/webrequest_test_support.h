#pragma once
// Shared by the HTTP helper suites: nginx over a folder of known files, the test's own
// server for what nginx would answer differently, an engine whose frames the tests step.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/FileBytes.h"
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

// One "jar:" entry served for as long as this lives, as the client's package reader serves the package.
struct PackageEntry {
  PackageEntry(std::string path, std::string bytes) {
    engine::setPackageFileReader([path = std::move(path), bytes = std::move(bytes)](
                                     const std::string& asked) -> std::optional<std::string> {
      return asked == path ? std::optional<std::string>(bytes) : std::nullopt;
    });
  }
  ~PackageEntry() { engine::setPackageFileReader({}); }
  PackageEntry(const PackageEntry&) = delete;
  PackageEntry& operator=(const PackageEntry&) = delete;
};

// N of "bytes=N-"; 0 for anything else.
inline size_t rangeFrom(const std::string& value) {
  if (value.rfind("bytes=", 0) != 0) return 0;
  return static_cast<size_t>(std::strtoull(value.c_str() + 6, nullptr, 10));
}

struct Peers {
  static constexpr size_t kCutAt = 1234567;
  engine::nettest::TempDir root;
  engine::nettest::NginxPeer nginx;
  MiniHttpServer mini;
  SeenRequests seen;
  std::string fileUrl(const std::string& name) const { return "file://" + root.file(name); }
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
    } else if (req.target == "/found/data.bin") {
      MiniHttpServer::send(fd, MiniHttpServer::response(302, "Found", "moved, but not said where"));
    } else if (req.target == "/not-modified/data.bin") {
      MiniHttpServer::send(fd, "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
    } else if (req.target == "/no-content/data.bin") {
      MiniHttpServer::send(fd, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    } else if (req.target == "/wrong-range/data.bin") {
      MiniHttpServer::send(fd, MiniHttpServer::response(206, "Partial Content", data.substr(5, 100),
                                                        {{"Content-Range", "bytes 5-104/" + std::to_string(data.size())}}));
    } else if (req.target == "/no-range/data.bin") {
      MiniHttpServer::send(fd, MiniHttpServer::response(206, "Partial Content", data.substr(0, 100),
                                                        {{"Content-Type", "multipart/byteranges; boundary=x"}}));
    } else if (req.target == "/redirect/data.bin") {
      MiniHttpServer::send(fd, MiniHttpServer::response(302, "Found", "", {{"Location", nginx.url("/data.bin")}}));
    } else if (req.target == "/cut/data.bin") {
      // A fresh request loses its connection half-way; a resumed one gets the rest.
      size_t from = rangeFrom(header("Range"));
      if (from == 0) {
        MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) +
                                     "\r\nConnection: close\r\n\r\n" + data.substr(0, kCutAt));
      } else {
        MiniHttpServer::send(fd, MiniHttpServer::response(206, "Partial Content", data.substr(from),
                                                          {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                                                 std::to_string(data.size() - 1) + "/" +
                                                                                 std::to_string(data.size())}}));
      }
    } else if (req.target == "/past-end-then-down/data.bin") {
      // A resume is past the end; the fresh request after it finds the server down.
      if (rangeFrom(header("Range")) > 0)
        MiniHttpServer::send(fd, MiniHttpServer::response(416, "Range Not Satisfiable", ""));
      else
        MiniHttpServer::send(fd, MiniHttpServer::response(503, "Service Unavailable", "down"));
    } else if (req.target == "/past-end-then-cut/data.bin") {
      // As above, but the fresh answer announces the file and the connection drops before its first byte.
      if (rangeFrom(header("Range")) > 0)
        MiniHttpServer::send(fd, MiniHttpServer::response(416, "Range Not Satisfiable", ""));
      else
        MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) +
                                     "\r\nConnection: close\r\n\r\n");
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
