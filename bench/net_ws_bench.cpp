// 1 MiB text echoes through the engine's WebSocket client and the node ws peer, side by
// side with raw Asio TCP echoes of the same bytes: through the same node peer in plain
// TCP mode (the ratio's baseline: both sides then pay node's per-byte costs), and through
// an Asio echo in this process (the machine's ceiling, for reference). Each run sends one
// message, waits for its echo, and repeats. Prints the rates and the ratios (goal >= 0.5).
//   VM_NET_WS_BENCH_COUNT  round trips per side (default 100)
//   VM_NET_WS_BENCH_KIB    message size in KiB (default 1024)
//   VM_NET_WS_BENCH_RUNS   runs of each side, interleaved, best kept (default 3)
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "BenchUtil.h"
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/net/WebSocket.h"
#include "engine/net/WebSocketService.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/net/test/NetTestQueue.h"

using namespace engine;
using namespace engine::nettest;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using benchutil::Clock;
using benchutil::envLong;
using benchutil::seconds;

namespace {

constexpr long kWarmup = 5;

// Round trips through the engine's client; the main loop drains as soon as work is posted.
double webSocketRun(int port, const std::string& message, long count) {
  NetTestQueue queue;
  WebSocketService service(queue.poster());
  WebSocket ws(service, "ws://127.0.0.1:" + std::to_string(port) + "/");
  long echoes = 0;
  bool broken = false;
  bool open = false;
  ws.onOpen = [&] { open = true; };
  ws.onMessage = [&](const std::string& data, bool) {
    if (data.size() != message.size()) broken = true;
    ++echoes;
  };
  ws.onError = [&](const std::string& e) {
    std::fprintf(stderr, "ws error: %s\n", e.c_str());
    broken = true;
  };
  ws.connect();
  if (!queue.runUntil([&] { return open || broken; }) || broken) return -1;
  Clock::time_point start;
  // The first few round trips warm the peer's JIT up and are not counted.
  for (long i = 0; i < count + kWarmup; ++i) {
    if (i == kWarmup) start = Clock::now();
    ws.sendText(message);
    if (!queue.runUntil([&] { return echoes > i || broken; }, 60) || broken) return -1;
  }
  return seconds(Clock::now() - start);
}

// A plain echo server: whatever arrives goes straight back.
class EchoServer {
 public:
  EchoServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    accept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~EchoServer() {
    ioc_.stop();
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    void read() {
      socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
        if (ec) return;
        asio::async_write(self->socket, asio::buffer(self->buffer.data(), n),
                          [self](boost::system::error_code e, size_t) {
                            if (!e) self->read();
                          });
      });
    }
  };
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (!ec) {
        s.set_option(tcp::no_delay(true));
        std::make_shared<Session>(std::move(s))->read();
      }
      accept();
    });
  }
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

double tcpRun(int port, const std::string& message, long count) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  socket.set_option(tcp::no_delay(true));
  std::string back(message.size(), '\0');
  Clock::time_point start;
  for (long i = 0; i < count + kWarmup; ++i) {
    if (i == kWarmup) start = Clock::now();
    // Write and read at once, as the echo comes back while the message is still going out.
    bool failed = false;
    asio::async_write(socket, asio::buffer(message), [&](boost::system::error_code ec, size_t) { failed |= !!ec; });
    asio::async_read(socket, asio::buffer(back), [&](boost::system::error_code ec, size_t) { failed |= !!ec; });
    ioc.restart();
    ioc.run();
    if (failed || back != message) return -1;
  }
  return seconds(Clock::now() - start);
}

}  // namespace

int main() {
  const long count = std::max(1L, envLong("VM_NET_WS_BENCH_COUNT", 100));
  const long kib = std::max(1L, envLong("VM_NET_WS_BENCH_KIB", 1024));
  std::string message(static_cast<size_t>(kib) * 1024, 'x');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>('a' + i % 26);

  WsPeer peer, tcpPeer;
  if (!peer.start() || !tcpPeer.start({"--tcp-echo"})) {
    std::fprintf(stderr, "the node peer did not start (cd tests/peers && npm ci)\n");
    return 1;
  }
  EchoServer local;
  const long runs = std::max(1L, envLong("VM_NET_WS_BENCH_RUNS", 3));
  double wsSeconds = 1e9, nodeTcpSeconds = 1e9, localTcpSeconds = 1e9;
  for (long r = 0; r < runs; ++r) {
    double w = webSocketRun(peer.port(), message, count);
    double n = tcpRun(tcpPeer.port(), message, count);
    double l = tcpRun(local.port(), message, count);
    if (w < 0 || n < 0 || l < 0) {
      std::fprintf(stderr, "an echo run failed\n");
      return 1;
    }
    wsSeconds = std::min(wsSeconds, w);
    nodeTcpSeconds = std::min(nodeTcpSeconds, n);
    localTcpSeconds = std::min(localTcpSeconds, l);
  }
  const double mib = static_cast<double>(kib) / 1024.0 * static_cast<double>(count);
  std::printf("%ld round trips of %ld KiB text, best of %ld\n", count, kib, runs);
  std::printf("websocket (engine client, node ws peer): %8.1f MiB/s each way\n", mib / wsSeconds);
  std::printf("raw Asio TCP, node echo peer:            %8.1f MiB/s each way\n", mib / nodeTcpSeconds);
  std::printf("raw Asio TCP, Asio echo in process:      %8.1f MiB/s each way\n", mib / localTcpSeconds);
  std::printf("ratio websocket/tcp (Asio echo):         %8.2f\n", localTcpSeconds / wsSeconds);
  std::printf("ratio websocket/tcp (node echo):         %8.2f (goal >= 0.5)\n", nodeTcpSeconds / wsSeconds);
  return 0;
}
