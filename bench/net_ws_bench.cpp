// 1 MiB text echoes through the engine's WebSocket client and the node ws peer, side by
// side with raw Asio TCP echoes of the same bytes, in the same run: through an Asio echo in
// this process (the goal's baseline) and through the node peer in plain TCP mode (node's own
// per-byte costs on both sides). A Beast WebSocket echo in this process shows what the client
// reaches when the peer is not the slower side. Each case runs twice: one message in flight
// (round-trip bound) and a window of messages in flight (throughput, what the goal measures).
// Prints the rates and the ratios (goal >= 0.5).
//   VM_NET_WS_BENCH_COUNT   echoes per case (default 100)
//   VM_NET_WS_BENCH_KIB     message size in KiB (default 1024)
//   VM_NET_WS_BENCH_WINDOW  messages in flight in the throughput case (default 8)
//   VM_NET_WS_BENCH_RUNS    runs of each case, interleaved; ratios are their median (default 5)
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "BenchUtil.h"
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Echoes through the engine's client with up to `window` messages in flight (1 = one round
// trip at a time); the main loop drains as soon as work is posted.
double webSocketRun(int port, const std::string& message, long count, long window) {
  NetTestQueue queue;
  WebSocketService service(queue.poster());
  WebSocket ws(service, "ws://127.0.0.1:" + std::to_string(port) + "/");
  long echoes = 0, sent = 0;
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
  // The first few round trips warm the peer's JIT up and are not counted.
  for (; sent < kWarmup; ++sent) {
    ws.sendText(message);
    if (!queue.runUntil([&] { return echoes == sent + 1 || broken; }, 60) || broken) return -1;
  }
  const long total = count + kWarmup;
  auto start = Clock::now();
  while (echoes < total) {
    while (sent < total && sent - echoes < window) {
      ws.sendText(message);
      ++sent;
    }
    const long seen = echoes;
    if (!queue.runUntil([&] { return echoes > seen || broken; }, 60) || broken) return -1;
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

// A WebSocket echo in this process (Beast, one thread per connection): shows what the
// engine's client reaches when the peer is not the slower side.
class BeastEchoServer {
 public:
  BeastEchoServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      for (;;) {
        boost::system::error_code ec;
        tcp::socket s(ioc_);
        acceptor_.accept(s, ec);
        if (ec || stopping_) return;
        std::thread([s = std::move(s)]() mutable { serve(std::move(s)); }).detach();
      }
    });
  }
  ~BeastEchoServer() {
    stopping_ = true;
    boost::system::error_code ec;
    tcp::socket poke(ioc_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  static void serve(tcp::socket s) {
    namespace websocket = boost::beast::websocket;
    boost::system::error_code ec;
    s.set_option(tcp::no_delay(true));
    websocket::stream<tcp::socket> ws(std::move(s));
    ws.read_message_max(size_t{64} << 20);
    ws.write_buffer_bytes(256 * 1024);
    ws.accept(ec);
    boost::beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      if (ec) break;
      ws.text(ws.got_text());
      ws.write(buffer.data(), ec);
      buffer.consume(buffer.size());
    }
  }
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The same bytes through a raw TCP echo, with the same window of messages in flight.
double tcpRun(int port, const std::string& message, long count, long window) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  socket.set_option(tcp::no_delay(true));
  std::string back(message.size(), '\0');
  long total = 0, sent = 0, received = 0;
  bool writing = false, failed = false;
  std::function<void()> writeNext = [&] {
    if (writing || failed || sent >= total || sent - received >= window) return;
    writing = true;
    asio::async_write(socket, asio::buffer(message), [&](boost::system::error_code ec, size_t) {
      writing = false;
      failed |= !!ec;
      ++sent;
      writeNext();
    });
  };
  std::function<void()> readNext = [&] {
    if (failed || received >= total) return;
    asio::async_read(socket, asio::buffer(back), [&](boost::system::error_code ec, size_t) {
      failed |= !!ec || back != message;
      ++received;
      writeNext();
      readNext();
    });
  };
  auto run = [&](long n, long w) {
    total += n;
    std::swap(window, w);
    writeNext();
    readNext();
    ioc.restart();
    ioc.run();
    std::swap(window, w);
    return !failed;
  };
  if (!run(kWarmup, 1)) return -1;
  auto start = Clock::now();
  if (!run(count, window)) return -1;
  return seconds(Clock::now() - start);
}

struct Rates {
  double ws = 1e9, beastWs = 1e9, nodeTcp = 1e9, localTcp = 1e9;  // best seconds of each side
  std::vector<double> wsToAsio, beastToAsio, wsToNodeTcp;        // one ratio per interleaved run
  void add(double a, double bw, double b, double c) {
    ws = std::min(ws, a);
    beastWs = std::min(beastWs, bw);
    nodeTcp = std::min(nodeTcp, b);
    localTcp = std::min(localTcp, c);
    wsToAsio.push_back(c / a);
    beastToAsio.push_back(c / bw);
    wsToNodeTcp.push_back(b / a);
  }
};

void report(const char* title, const char* key, const Rates& r, double mib) {
  std::printf("%s\n", title);
  std::printf("  websocket (engine client, node ws peer): %8.1f MiB/s each way (best)\n", mib / r.ws);
  std::printf("  websocket (engine client, Beast echo):   %8.1f MiB/s each way (best)\n", mib / r.beastWs);
  std::printf("  raw Asio TCP, node echo peer:            %8.1f MiB/s each way (best)\n", mib / r.nodeTcp);
  std::printf("  raw Asio TCP, Asio echo in process:      %8.1f MiB/s each way (best)\n", mib / r.localTcp);
  const std::string k = key;
  benchutil::printRatio("ws_" + k + "_node_peer_vs_asio_tcp", r.wsToAsio);
  benchutil::printRatio("ws_" + k + "_beast_echo_vs_asio_tcp", r.beastToAsio);
  benchutil::printRatio("ws_" + k + "_node_peer_vs_node_tcp", r.wsToNodeTcp);
}

}  // namespace

int main() {
  const long count = std::max(1L, envLong("VM_NET_WS_BENCH_COUNT", 100));
  const long kib = std::max(1L, envLong("VM_NET_WS_BENCH_KIB", 1024));
  const long window = std::max(1L, envLong("VM_NET_WS_BENCH_WINDOW", 8));
  std::string message(static_cast<size_t>(kib) * 1024, 'x');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>('a' + i % 26);

  WsPeer peer, tcpPeer;
  if (!peer.start() || !tcpPeer.start({"--tcp-echo"})) {
    std::fprintf(stderr, "the node peer did not start (cd tests/peers && npm ci)\n");
    return 1;
  }
  EchoServer local;
  BeastEchoServer beastLocal;
  const long runs = std::max(1L, envLong("VM_NET_WS_BENCH_RUNS", 5));
  Rates pingPong, streamed;
  for (long r = 0; r < runs; ++r) {
    for (auto [w, rates] : {std::pair{1L, &pingPong}, std::pair{window, &streamed}}) {
      double a = webSocketRun(peer.port(), message, count, w);
      double bw = webSocketRun(beastLocal.port(), message, count, w);
      double b = tcpRun(tcpPeer.port(), message, count, w);
      double c = tcpRun(local.port(), message, count, w);
      if (a < 0 || bw < 0 || b < 0 || c < 0) {
        std::fprintf(stderr, "an echo run failed\n");
        return 1;
      }
      rates->add(a, bw, b, c);
    }
  }
  const double mib = static_cast<double>(kib) / 1024.0 * static_cast<double>(count);
  std::printf("%ld echoes of %ld KiB text, %ld interleaved runs\n", count, kib, runs);
  report("one message in flight (round-trip bound):", "roundtrip", pingPong, mib);
  char title[96];
  std::snprintf(title, sizeof title, "%ld messages in flight (throughput; goal: ratio to the Asio echo >= 0.5):", window);
  report(title, "window", streamed, mib);
  return 0;
}
