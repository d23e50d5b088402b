// Update archives and gzip bytes from outside: any bytes either walk as zip entries (each name
// checked, each entry's data read to its end or to a clear ZipError) or fail to open with
// ZipError; the same bytes as gzip decompress or fail with GzipError, never past the limit.
// Never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/files/Gzip.h"
#include "framework/files/ZipExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  try {
    vastmoor::ZipWalk walk = vastmoor::ZipWalk::OpenMemory(bytes, "fuzz.zip");
    vastmoor::ZipEntry e;
    int entries = 0;
    while (entries++ < 4096 && walk.Next(e)) {
      if (e.parts && e.parts->size() > e.name.size()) __builtin_trap();  // more steps than characters
      if (e.kind != vastmoor::ZipEntry::Kind::File) continue;
      std::size_t read = 0;
      try {
        // A bomb entry stops at 8 MiB: the walk itself must not care how far it is read.
        walk.Read(e, 2048, [&](const std::uint8_t*, std::size_t n) {
          read += n;
          if (read > (8u << 20)) throw vastmoor::ZipError("enough");
        });
      } catch (const vastmoor::ZipError&) {
      }
    }
  } catch (const vastmoor::ZipError&) {
  }
  try {
    auto out = vastmoor::GzipDecompress(bytes, 1u << 20);
    if (out.size() > (1u << 20)) __builtin_trap();
  } catch (const vastmoor::GzipError&) {
  }
  return 0;
}
