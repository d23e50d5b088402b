#pragma once
// A loopback TCP relay between one client and an upstream port, so that a test can cut the
// connection under both ends: reset() sends the client a RST, as a dropped route or a NAT
// that forgot the connection does, without the upstream peer closing anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace engine::nettest {

class TcpRelay {
 public:
  explicit TcpRelay(int upstreamPort) : upstream_(upstreamPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 4) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
  }
  ~TcpRelay() {
    signal('q');
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int port() const { return port_; }
  // Aborts both sides of the relayed connection with a RST; the relay stops.
  void reset() { signal('r'); }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  void signal(char c) {
    if (wake_[1] >= 0) (void)!::write(wake_[1], &c, 1);
  }
  static void abort(int fd) {
    if (fd < 0) return;
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
  }

  void run() {
    int client = -1;
    int server = -1;
    char buf[16384];
    for (;;) {
      pollfd p[3] = {{wake_[0], POLLIN, 0}, {client < 0 ? listen_ : client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, server < 0 ? 2 : 3, -1) < 0) break;
      if (p[0].revents) {
        char c = 0;
        (void)!::read(wake_[0], &c, 1);
        abort(client);
        abort(server);
        return;
      }
      if (client < 0) {
        if (!(p[1].revents & POLLIN)) continue;
        client = ::accept(listen_, nullptr, nullptr);
        server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(upstream_);
        if (client < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) break;
        continue;
      }
      // A side that ends or fails ends the relay; the other side sees it closed.
      bool done = false;
      for (int i = 1; i <= 2 && !done; ++i) {
        if (!p[i].revents) continue;
        ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        int to = p[i].fd == client ? server : client;
        done = n <= 0 || ::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
      }
      if (done) break;
    }
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
    // Keeps reading the wake pipe so that the destructor's signal is never lost.
    char c = 0;
    (void)!::read(wake_[0], &c, 1);
  }

  int upstream_;
  int listen_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace engine::nettest
