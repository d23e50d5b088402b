// FunctionUtil's gzip and zip extraction side by side with their peers. Compress and
// Decompress run against bare zlib calls on the same bytes (one deflate or inflate call into a
// buffer of the right size); UnZipFile extracts an archive made here with the zip tool, frames
// stepped as fast as they go, against the unzip tool on the same archive. Sides run
// interleaved; `ratio` lines give the median of the runs: for gzip zlib's time over ours
// (goal >= 0.95), for zip ours over unzip's (goal <= 1.0).
//   VM_FILES_BENCH_GZIP_MIB  gzip input in MiB (default 32)
//   VM_FILES_BENCH_ZIP_MIB   archive size in MiB (default 200)
//   VM_FILES_BENCH_RUNS      runs of each side (default 5)
#include <unistd.h>
#include <zlib.h>
#include "BenchUtil.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "framework/boot/TaskProxy.h"
#include "framework/luaapi/FunctionUtilFiles.h"

using benchutil::Clock;
using benchutil::envLong;
using benchutil::median;
using benchutil::seconds;
using vastmoor::FunctionUtilFiles;
namespace fs = std::filesystem;

namespace {

// Text-like bytes: words of a small vocabulary in a repeatable order (deflates about 3:1).
std::vector<std::uint8_t> textLike(std::size_t size, std::uint32_t seed) {
  static const char* words[] = {"castle ",  "wall ",  "gold ",  "soldier ", "tower\n", "the ",  "of ",  "march ",
                                "harvest ", "stone ", "river ", "banner ",  "gate ",   "keep ", "ore ", "guard\n"};
  std::vector<std::uint8_t> out;
  out.reserve(size + 16);
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    const char* w = words[(x >> 24) & 15];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    if (((x >> 8) & 255) == 7) out.push_back(static_cast<std::uint8_t>('0' + (x >> 16) % 10));
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> zlibGzip(const std::vector<std::uint8_t>& in) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, in.size()));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> zlibGunzip(const std::vector<std::uint8_t>& in, std::size_t size) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  std::vector<std::uint8_t> out(size);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

template <class F>
double timed(F&& f) {
  auto start = Clock::now();
  f();
  return seconds(Clock::now() - start);
}

void gzipBench(long mib, long runs) {
  auto input = textLike(static_cast<std::size_t>(mib) << 20, 1);
  auto packed = zlibGzip(input);
  std::vector<double> cRatio, dRatio, cOurs, dOurs;
  for (long r = 0; r < runs; ++r) {
    std::size_t sink = 0;
    double theirs = timed([&] { sink += zlibGzip(input).size(); });
    double ours = timed([&] { sink += FunctionUtilFiles::Compress(input).size(); });
    cRatio.push_back(theirs / ours);
    cOurs.push_back(ours);
    double dTheirs = timed([&] { sink += zlibGunzip(packed, input.size()).size(); });
    std::vector<std::uint8_t> back;
    double dMine = timed([&] { back = FunctionUtilFiles::Decompress(packed); });
    if (back != input) std::fprintf(stderr, "Decompress gave other bytes\n"), std::exit(1);
    dRatio.push_back(dTheirs / dMine);
    dOurs.push_back(dMine);
    if (sink == 0) std::fprintf(stderr, "nothing made\n");
  }
  std::printf("gzip: %ld MiB packs to %.1f MiB; Compress %.0f MiB/s, Decompress %.0f MiB/s (median)\n", mib,
              static_cast<double>(packed.size()) / (1 << 20), static_cast<double>(mib) / median(cOurs),
              static_cast<double>(mib) / median(dOurs));
  benchutil::printRatio("files_compress_vs_zlib", cRatio);
  benchutil::printRatio("files_decompress_vs_zlib", dRatio);
}

// Seconds of one UnZipFile run with frames stepped back to back; negative on failure.
double unzipOurs(const std::string& zip, const std::string& out, long& frames) {
  engine::Engine e;
  vastmoor::TaskProxy::ResetForTests();
  bool done = false;
  auto start = Clock::now();
  FunctionUtilFiles::UnZipFile(
      zip, out, [&] { done = true; }, nullptr);
  frames = 0;
  while (!done && frames < 10000000) {
    e.step();
    ++frames;
  }
  double s = seconds(Clock::now() - start);
  vastmoor::TaskProxy::ResetForTests();
  return done ? s : -1;
}

void zipBench(long mib, long runs) {
  const fs::path dir = fs::temp_directory_path() / ("vm_files_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "src");
  // Files of 64 KiB to 2 MiB in a few folders, two in three incompressible (as packed images
  // and audio are), until the archive will be about the size asked for.
  std::size_t total = 0, n = 0;
  double packedEstimate = 0;
  std::uint64_t x = 88172645463325252ull;
  while (packedEstimate < static_cast<double>(mib << 20)) {
    std::size_t size = (64u << 10) << (n % 6);
    auto bytes = textLike(size, static_cast<std::uint32_t>(n + 7));
    const bool noise = n % 3 != 0;
    if (noise)
      for (auto& b : bytes) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 32);
      }
    packedEstimate += noise ? static_cast<double>(size) : static_cast<double>(size) / 6;
    fs::path p = dir / "src" / ("d" + std::to_string(n % 13)) / ("f" + std::to_string(n) + ".dat");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    total += size;
    ++n;
  }
  const std::string zip = (dir / "update.zip").string();
  if (std::system(("cd '" + (dir / "src").string() + "' && zip -q -r '" + zip + "' .").c_str()) != 0) {
    std::printf("zip: the zip tool is missing or failed; skipped\n");
    fs::remove_all(dir);
    return;
  }
  std::vector<double> ratio, ours;
  long frames = 0;
  for (long r = 0; r < runs; ++r) {
    fs::remove_all(dir / "ours");
    fs::remove_all(dir / "theirs");
    double mine = unzipOurs(zip, (dir / "ours").string(), frames);
    double theirs = timed(
        [&] { (void)!std::system(("unzip -q -o '" + zip + "' -d '" + (dir / "theirs").string() + "'").c_str()); });
    if (mine < 0) {
      std::fprintf(stderr, "UnZipFile failed\n");
      break;
    }
    ratio.push_back(mine / theirs);
    ours.push_back(mine);
  }
  std::printf("zip: %zu files, %.0f MiB in an archive of %.0f MiB; UnZipFile %.2f s over %ld frames (median)\n", n,
              static_cast<double>(total) / (1 << 20), static_cast<double>(fs::file_size(zip)) / (1 << 20), median(ours),
              frames);
  benchutil::printRatio("files_unzip_vs_unzip_tool", ratio);
  fs::remove_all(dir);
}

}  // namespace

int main() {
  const long runs = envLong("VM_FILES_BENCH_RUNS", 5);
  gzipBench(envLong("VM_FILES_BENCH_GZIP_MIB", 32), runs);
  zipBench(envLong("VM_FILES_BENCH_ZIP_MIB", 200), runs);
  return 0;
}
