// A large file from local nginx through the engine's file download handler while a
// 30 fps loop drains the main-thread queue, side by side with the curl tool fetching
// the same file. Prints both throughputs, their ratio (goal >= 0.9) and how much the
// resident memory grew during the engine's download (goal < 4 MiB).
//   VM_NET_BENCH_MIB   file size in MiB (default 512)
//   VM_NET_BENCH_RUNS  runs of each side, best kept (default 5)
//   VM_NET_BENCH_OUT   where the engine writes (default /dev/null, as curl does)
//   VM_NET_BENCH_FPS   frame rate of the draining loop (default 30; 0 drains as work arrives)
#include "BenchUtil.h"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/net/test/NetTestQueue.h"

using namespace engine;
using namespace engine::nettest;
using benchutil::Clock;
using benchutil::envLong;
using benchutil::residentKiB;
using benchutil::seconds;

namespace {

struct EngineRun {
  double seconds = 0;
  long rssGrowthKiB = 0;
  uint64_t bytes = 0;
  std::string error;
};

EngineRun engineDownload(const std::string& url, const std::string& out, long fps) {
  NetTestQueue queue;
  WebClient client(queue.poster());
  EngineRun r;
  long baseline = residentKiB();
  long peak = baseline;
  WebRequest req(url);
  req.setDownloadHandler(std::make_shared<DownloadHandlerFile>(out));
  auto start = Clock::now();
  auto op = req.send(client);
  if (fps <= 0) {
    queue.runUntil([&] { return op->isDone(); }, 600);
    peak = std::max(peak, residentKiB());
  }
  const auto frame = std::chrono::microseconds(1000000 / std::max(1L, fps));
  auto next = start + frame;
  while (!op->isDone()) {
    std::this_thread::sleep_until(next);
    next += frame;
    queue.drain();
    peak = std::max(peak, residentKiB());
  }
  r.seconds = seconds(Clock::now() - start);
  r.rssGrowthKiB = peak - baseline;
  r.bytes = req.downloadedBytes();
  r.error = req.error();
  return r;
}

}  // namespace

int main() {
  const long mib = envLong("VM_NET_BENCH_MIB", 512);
  const long runs = std::max(1L, envLong("VM_NET_BENCH_RUNS", 5));
  const long fps = envLong("VM_NET_BENCH_FPS", 30);
  const char* outEnv = std::getenv("VM_NET_BENCH_OUT");
  const std::string out = outEnv && *outEnv ? outEnv : "/dev/null";
  const uint64_t size = static_cast<uint64_t>(mib) << 20;

  TempDir root;
  root.write("big.bin", "");
  // Sparse: nginx serves zeros from the page cache, so neither side waits on a disk.
  if (::truncate(root.file("big.bin").c_str(), static_cast<off_t>(size)) != 0) {
    std::fprintf(stderr, "cannot size the test file\n");
    return 1;
  }
  NginxPeer nginx;
  if (!nginx.start(root.path())) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  const std::string url = nginx.url("/big.bin");

  double bestCurl = 1e9, bestEngine = 1e9;
  long growth = 0;
  for (long i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    if (runProgram({"curl", "-s", "-f", "-o", "/dev/null", url}) != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    bestCurl = std::min(bestCurl, seconds(Clock::now() - t0));
    EngineRun e = engineDownload(url, out, fps);
    if (!e.error.empty() || e.bytes != size) {
      std::fprintf(stderr, "engine download failed: %s (%llu bytes)\n", e.error.c_str(),
                   static_cast<unsigned long long>(e.bytes));
      return 1;
    }
    bestEngine = std::min(bestEngine, e.seconds);
    growth = std::max(growth, e.rssGrowthKiB);
  }
  const double curlMiBs = static_cast<double>(mib) / bestCurl;
  const double engineMiBs = static_cast<double>(mib) / bestEngine;
  std::printf("file: %ld MiB, best of %ld, engine writes to %s\n", mib, runs, out.c_str());
  std::printf("curl tool:            %8.1f MiB/s\n", curlMiBs);
  std::printf("engine (%2ld fps loop): %8.1f MiB/s\n", fps, engineMiBs);
  std::printf("resident growth:      %8.2f MiB (goal < 4)\n", static_cast<double>(growth) / 1024.0);
  std::printf("ratio engine/curl:    %8.2f (goal >= 0.9)\n", engineMiBs / curlMiBs);
  return 0;
}
