/*
 * Gives HTTP tests two live servers and the exact bytes to compare their answers with. start()
 * fills a temporary folder before nginx serves it, then starts the in-process server with answer()
 * as its handler. The string members hold the same bytes as the files. answer() picks its
 * behaviour from the request target and runs on the connection's own thread, so it keeps no state
 * between requests.
 */
#pragma once
// The peers every HTTP test shares: nginx over a folder of known files, and the test's
// own server for what nginx cannot answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/net/test/MiniHttpServer.h"
#include "engine/net/test/NetTestPeers.h"

namespace engine::nettest {

// The same size gives the same bytes on every run. The i / 977 term breaks the 256-byte cycle of i
// * 131: byte 977 is 244, not 243, so data placed at a wrong offset shows up.
inline std::string patternBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return s;
}

constexpr size_t kMiB = size_t{1} << 20;

struct HttpPeers {
  // Declared before the servers so that it is destroyed after them, and the folder outlives the
  // nginx that reads it.
  TempDir root;
  NginxPeer nginx;
  MiniHttpServer mini;
  std::string hello = "hello, vastmoor\n";
  std::string data = patternBytes(kMiB);
  std::string big = patternBytes(8 * kMiB);

  bool start() {
    root.write("hello.txt", hello);
    root.write("data.bin", data);
    root.write("big.bin", big);
    root.write("with space.txt", hello);
    std::filesystem::create_directory(root.file("folder"));
    // Sparse: lengths past 4 GiB without the disk space.
    root.write("huge.bin", "");
    // The cast comes before the shift because 5 << 30 does not fit in a 32-bit int.
    if (::truncate((root.path() + "/huge.bin").c_str(), static_cast<off_t>(5) << 30) != 0) return false;
    return nginx.start(root.path()) && mini.start(&HttpPeers::answer);
  }

  // The same files as local addresses.
  std::string fileUrl(const std::string& name) const { return "file://" + root.file(name); }

  static void answer(const MiniRequest& req, int fd, const std::atomic<bool>& stopping) {
    auto header = [&](const char* name) {
      auto it = req.headers.find(name);
      // The marker lets a test tell a header that was not sent from one sent empty.
      return it == req.headers.end() ? std::string("<none>") : it->second;
    };
    if (req.target == "/echo") {
      MiniHttpServer::send(fd, MiniHttpServer::response(200, "OK", req.body,
                                                        {{"X-Method", req.method},
                                                         {"X-Content-Type", header("Content-Type")},
                                                         {"X-Custom", header("X-Custom")}}));
    } else if (req.target == "/chunked") {
      MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      // The pieces join to "first-second-third"; the pauses make it likely that the client gets
      // them in separate reads.
      for (const char* piece : {"5\r\nfirst\r\n", "7\r\n-second\r\n", "6\r\n-third\r\n", "0\r\n\r\n"}) {
        MiniHttpServer::send(fd, piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } else if (req.target == "/truncated") {
      // Ten body bytes of the promised 1000 are sent before the connection closes.
      MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly ten b");
    } else if (req.target == "/redirect") {
      MiniHttpServer::send(fd, MiniHttpServer::response(302, "Found", "moved", {{"Location", "/echo"}}));
    } else if (req.target.rfind("/redirect-to?", 0) == 0) {
      // 13 is the length of "/redirect-to?", so "/redirect-to?/echo" redirects to "/echo".
      MiniHttpServer::send(fd, MiniHttpServer::response(302, "Found", "", {{"Location", req.target.substr(13)}}));
    } else if (req.target == "/stall") {
      // Holds the connection open without answering until the client gives up.
      while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          char c;
          if (::recv(fd, &c, 1, 0) <= 0) break;
        }
      }
    } else {
      MiniHttpServer::send(fd, MiniHttpServer::response(404, "Not Found", "no such page"));
    }
  }
};

}  // namespace engine::nettest
