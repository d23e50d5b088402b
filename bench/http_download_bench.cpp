// A large file from local nginx through C_WebRequest.DownloadFile (CustomDownloadHandler
// writing on the network thread, progress on the main thread, frames at 30 fps) side by side
// with the curl tool and the engine's file handler; and the same file as a "file://" address
// through the helper side by side with a plain file copy. Sides run interleaved; prints the
// median throughputs, how much the resident memory grew during the helper's downloads, and
// `ratio NAME VALUE` lines (helper throughput / the other side's, median of the runs, with
// the lowest and highest beside it).
//   VM_HTTP_BENCH_MIB   file size in MiB (default 512)
//   VM_HTTP_BENCH_RUNS  runs of each side (default 5)
//   VM_HTTP_BENCH_FPS   frame rate of the helper's loop (default 30)
#include "BenchUtil.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/net/WebClient.h"
#include "engine/net/WebRequest.h"
#include "engine/net/test/NetTestPeers.h"
#include "engine/net/test/NetTestQueue.h"
#include "framework/net/C_WebRequest.h"

using namespace engine::nettest;
using benchutil::Clock;
using benchutil::envLong;
using benchutil::median;
using benchutil::residentKiB;
using benchutil::seconds;

namespace {

// Seconds of one helper download, or a negative value when it failed.
double helperDownload(const std::string& url, const std::string& folder, long fps, long& growthKiB) {
  engine::Engine e;
  vastmoor::C_WebRequest::ResetForTests();
  auto web = vastmoor::C_WebRequest::Instance();
  std::optional<std::string> done, error;
  long baseline = residentKiB(), peak = baseline;
  const auto frame = std::chrono::microseconds(1000000 / std::max(1L, fps));
  auto start = Clock::now();
  auto next = start + frame;
  web->DownloadFile(
      url, folder, nullptr, [&](const std::string& m) { error = m; }, [&](const std::string& u) { done = u; }, false);
  while (!done && !error) {
    std::this_thread::sleep_until(next);
    next += frame;
    e.step();
    peak = std::max(peak, residentKiB());
  }
  double s = seconds(Clock::now() - start);
  growthKiB = std::max(growthKiB, peak - baseline);
  if (error) std::fprintf(stderr, "helper download failed: %s\n", error->c_str());
  vastmoor::C_WebRequest::ResetForTests();
  return error ? -1.0 : s;
}

double curlDownload(const std::string& url, const std::string& out) {
  auto start = Clock::now();
  if (runProgram({"curl", "-sS", "-f", "-o", out, url}) != 0) {
    std::fprintf(stderr, "curl tool download failed\n");
    return -1.0;
  }
  return seconds(Clock::now() - start);
}

double fileCopy(const std::string& from, const std::string& to) {
  auto start = Clock::now();
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "copy failed: %s\n", ec.message().c_str());
    return -1.0;
  }
  return seconds(Clock::now() - start);
}

double engineDownload(const std::string& url, const std::string& out) {
  NetTestQueue queue;
  engine::WebClient client(queue.poster());
  engine::WebRequest req(url);
  req.setDownloadHandler(std::make_shared<engine::DownloadHandlerFile>(out));
  auto start = Clock::now();
  auto op = req.send(client);
  queue.runUntil([&] { return op->isDone(); }, 600);
  if (!req.error().empty()) {
    std::fprintf(stderr, "engine download failed: %s\n", req.error().c_str());
    return -1.0;
  }
  return seconds(Clock::now() - start);
}

}  // namespace

int main() {
  const long mib = envLong("VM_HTTP_BENCH_MIB", 512);
  const long runs = std::max(1L, envLong("VM_HTTP_BENCH_RUNS", 5));
  const long fps = envLong("VM_HTTP_BENCH_FPS", 30);
  TempDir root, out;
  root.write("big.bin", "");
  // Sparse: nginx serves zeros from the page cache.
  if (::truncate(root.file("big.bin").c_str(), static_cast<off_t>(mib) << 20) != 0) {
    std::fprintf(stderr, "cannot size the test file\n");
    return 1;
  }
  NginxPeer nginx;
  if (!nginx.start(root.path())) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  const std::string url = nginx.url("/big.bin");
  const std::string fileUrl = "file://" + root.file("big.bin");
  const double size = static_cast<double>(mib);
  // Throughputs in MiB/s per run.
  std::vector<double> curl, engine, helper, copy, helperLocal;
  std::vector<double> vsEngine, vsCurl, localVsCopy;
  long growth = 0;
  for (long i = 0; i < runs; ++i) {
    double cu = curlDownload(url, out.file("curl.bin"));
    double en = engineDownload(url, out.file("engine.bin"));
    double he = helperDownload(url, out.path() + "/", fps, growth);
    std::filesystem::remove(out.file("big.bin"));
    double co = fileCopy(root.file("big.bin"), out.file("copy.bin"));
    double lo = helperDownload(fileUrl, out.path() + "/", fps, growth);
    if (cu < 0 || en < 0 || he < 0 || co < 0 || lo < 0) return 1;
    curl.push_back(size / cu);
    engine.push_back(size / en);
    helper.push_back(size / he);
    copy.push_back(size / co);
    helperLocal.push_back(size / lo);
    vsEngine.push_back(en / he);
    vsCurl.push_back(cu / he);
    localVsCopy.push_back(co / lo);
    for (const char* f : {"curl.bin", "engine.bin", "big.bin", "copy.bin"}) std::filesystem::remove(out.file(f));
  }
  std::printf("file: %ld MiB, median of %ld interleaved runs, all write to a temporary folder\n", mib, runs);
  std::printf("curl tool:                    %8.1f MiB/s\n", median(curl));
  std::printf("engine file handler:          %8.1f MiB/s\n", median(engine));
  std::printf("C_WebRequest (%2ld fps):        %8.1f MiB/s\n", fps, median(helper));
  std::printf("file copy:                    %8.1f MiB/s\n", median(copy));
  std::printf("C_WebRequest file:// (%2ld fps): %7.1f MiB/s\n", fps, median(helperLocal));
  std::printf("resident growth:              %8.2f MiB\n", static_cast<double>(growth) / 1024.0);
  benchutil::printRatio("helper_vs_engine", vsEngine);
  benchutil::printRatio("helper_vs_curl", vsCurl);
  benchutil::printRatio("helper_file_url_vs_copy", localVsCopy);
  return 0;
}
