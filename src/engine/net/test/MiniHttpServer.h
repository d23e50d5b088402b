/*
 * Listens on a loopback port, reads one request from each connection and hands it to a handler
 * that writes the raw answer to the socket. The accept thread starts a thread per connection and
 * stores it in a list shared with stop() under a mutex. Waits for incoming data are 20 ms polls
 * that recheck the stop flag, so stop() can join the threads even when a client stays silent. The
 * one handler object may run on several connection threads at once.
 */
#pragma once
// A tiny HTTP/1.1 server for what nginx cannot do in a test: echo request bodies,
// answer in chunks, cut a body short, stall. One thread per connection, each
// connection closed after its response.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/HttpHeaders.h"

namespace engine::nettest {

struct MiniRequest {
  std::string method;
  // Kept as sent, query included and nothing decoded.
  std::string target;
  HeaderMap headers;
  std::string body;
};

class MiniHttpServer {
 public:
  // Writes the whole response to the connection; `stopping` tells a stalling handler to give up.
  using Handler = std::function<void(const MiniRequest&, int fd, const std::atomic<bool>& stopping)>;

  // Joining here matters because destroying a std::thread that is still joinable ends the process.
  ~MiniHttpServer() { stop(); }

  bool start(Handler handler) {
    // Stored before any thread exists; the connection threads then only call it, so it needs no
    // lock.
    handler_ = std::move(handler);
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is left at zero, so bind picks a free one and getsockname reads back which.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
  }

  void stop() {
    stopping_ = true;
    // The accept thread goes first; after that nothing can add to the list, and the swap below
    // takes every connection thread.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> conns;
    {
      std::lock_guard lock(mutex_);
      conns.swap(connections_);
    }
    for (auto& t : conns) t.join();
    if (listen_ >= 0) ::close(listen_);
    // With this reset and the empty list, the destructor can call stop() again after an explicit
    // call.
    listen_ = -1;
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  static bool send(int fd, std::string_view data) {
    while (!data.empty()) {
      // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
      // has left into a false return instead of a SIGPIPE.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  static std::string response(int code, std::string_view reason, std::string_view body,
                              std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::string out = "HTTP/1.1 " + std::to_string(code) + " " + std::string(reason) + "\r\n";
    for (auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    // The length comes from the body itself, so callers pass only extra headers. An answer with a
    // wrong length has to be written by hand.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      // A timeout leads back to the stop flag instead of blocking in accept.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Appends the next piece the peer sends; false at its end or once the server stops.
  bool readMore(int fd, std::string& in) {
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 20);
      // Nothing arrived within 20 ms: only the stop flag is checked again.
      if (r == 0) continue;
      if (r < 0) return false;
      char chunk[16384];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      in.append(chunk, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  void serve(int fd) {
    std::string in;
    size_t end;
    // The head may come in several pieces, so reading goes on until its blank line is in the
    // buffer. A peer that leaves earlier never reaches the handler.
    while ((end = in.find("\r\n\r\n")) == std::string::npos)
      if (!readMore(fd, in)) return (void)::close(fd);
    MiniRequest req;
    std::string_view head(in.data(), end);
    auto firstEnd = head.find("\r\n");
    std::string_view first = head.substr(0, firstEnd);
    auto s1 = first.find(' ');
    // In "GET /echo HTTP/1.1" the spaces are at 3 and 9, so the target is the 5 characters from 4.
    auto s2 = first.find(' ', s1 + 1);
    req.method = std::string(first.substr(0, s1));
    req.target = std::string(first.substr(s1 + 1, s2 - s1 - 1));
    std::string_view rest = firstEnd == std::string_view::npos ? std::string_view{} : head.substr(firstEnd + 2);
    while (!rest.empty()) {
      auto nl = rest.find("\r\n");
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      // A repeated header keeps its last value.
      req.headers[std::string(line.substr(0, colon))] = std::string(value);
    }
    size_t want = 0;
    auto cl = req.headers.find("Content-Length");
    if (cl != req.headers.end()) want = std::stoull(cl->second);
    // Skips the four bytes of the blank line; the reads for the head may already have brought in
    // part or all of the body.
    std::string body = in.substr(end + 4);
    while (body.size() < want) {
      std::string more;
      if (!readMore(fd, more)) return (void)::close(fd);
      body += more;
    }
    // Bytes past Content-Length are dropped; without that header the body is empty.
    req.body = body.substr(0, want);
    // The descriptor belongs to this function: the handler writes to it but must not close it,
    // since it is shut down and closed right after.
    handler_(req, fd, stopping_);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  // Atomic because stop() sets it while the accept and connection threads read it without the
  // mutex.
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace engine::nettest
