/*
 * Compresses and expands gzip data held wholly in memory by driving zlib's streaming calls over
 * growing output buffers. Both directions feed input in pieces that fit zlib's counters and turn
 * zlib failures into GzipError, releasing the zlib state before throwing from their loops.
 * Expansion also enforces the caller's output limit and continues across concatenated members.
 */
#include "framework/files/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

namespace vastmoor {

namespace {

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip wrapper
constexpr std::size_t kChunk = 4096;
// zlib counts in uInt; larger spans go in pieces.
constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max() / 2;

// zlib leaves msg null for some failures, so the code's own text is the fallback.
std::string zlibMessage(const z_stream& z, int code) {
  if (z.msg) return z.msg;
  if (code == Z_BUF_ERROR) return "unexpected end of stream";
  return zError(code);
}

}  // namespace

std::vector<std::uint8_t> GzipCompress(std::span<const std::uint8_t> bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw GzipError("gzip: " + zlibMessage(z, Z_STREAM_ERROR));
  std::vector<std::uint8_t> out;
  // The bound covers the first piece only; the loop doubles the buffer if more is needed.
  out.resize(deflateBound(&z, static_cast<uLong>(std::min(bytes.size(), kMaxPiece))) + 64);
  std::size_t fed = 0;
  int rc = Z_OK;
  // Testing at the end gives empty input one pass with Z_FINISH, which still writes a complete,
  // empty member.
  do {
    std::size_t piece = std::min(bytes.size() - fed, kMaxPiece);
    z.next_in = const_cast<Bytef*>(bytes.data() + fed);
    z.avail_in = static_cast<uInt>(piece);
    fed += piece;
    int flush = fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      // total_out doubles as the write position, so it must be read afresh after each deflate
      // call.
      if (z.total_out == out.size()) out.resize(out.size() * 2);
      std::size_t room = std::min(out.size() - z.total_out, kMaxPiece);
      z.next_out = out.data() + z.total_out;
      z.avail_out = static_cast<uInt>(room);
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&z);
        throw GzipError("gzip: " + zlibMessage(z, rc));
      }
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  } while (fed < bytes.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> GzipDecompress(std::span<const std::uint8_t> bytes, std::uint64_t maxOutput) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) throw GzipError("gzip: " + zlibMessage(z, Z_STREAM_ERROR));
  auto fail = [&](const std::string& why) {
    inflateEnd(&z);
    throw GzipError(why);
  };
  // The buffer may hold one byte past the limit, which is how passing it shows.
  const std::uint64_t cap64 = maxOutput >= std::numeric_limits<std::size_t>::max() / 2
                                  ? std::numeric_limits<std::size_t>::max() / 2
                                  : maxOutput + 1;
  // A limit of 10 gives a cap of 11: an eleventh byte proves the stream is too long, while exactly
  // 10 bytes pass.
  const auto cap = static_cast<std::size_t>(cap64);
  // A single member's trailer holds its size (mod 2^32): a good first size, but only a hint, held
  // to what deflate can reach from these bytes (at most about 1032:1).
  std::size_t hint = bytes.size() * 4;
  // 18 bytes is the least a gzip member takes: a 10-byte header and an 8-byte trailer. The size is
  // little-endian, so E8 03 00 00 reads as 232 + 768 = 1000 and the hint becomes 1001, which the
  // 4096 minimum then raises.
  if (bytes.size() >= 18) {
    const std::uint8_t* t = bytes.data() + bytes.size() - 4;
    const std::size_t trailer = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<std::size_t>(t[3]) << 24);
    hint = std::min(trailer + 1, bytes.size() * 1032);
  }
  std::vector<std::uint8_t> out(std::min(cap, std::max(kChunk, hint)));
  std::size_t size = 0, fed = 0;
  for (;;) {
    if (z.avail_in == 0 && fed < bytes.size()) {
      std::size_t piece = std::min(bytes.size() - fed, kMaxPiece);
      z.next_in = const_cast<Bytef*>(bytes.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    if (size == out.size()) {
      if (out.size() >= cap) fail("gzip: the stream expands past the limit of " + std::to_string(maxOutput) + " bytes");
      out.resize(std::min(cap, out.size() * 2));
    }
    const std::size_t room = std::min(out.size() - size, kMaxPiece);
    z.next_out = out.data() + size;
    z.avail_out = static_cast<uInt>(room);
    int rc = inflate(&z, Z_NO_FLUSH);
    size += room - z.avail_out;
    if (size > maxOutput) fail("gzip: the stream expands past the limit of " + std::to_string(maxOutput) + " bytes");
    if (rc == Z_STREAM_END) {
      // Concatenated members are one stream, as gunzip reads them; anything else after the
      // first member is ignored, as gunzip does.
      std::size_t left = z.avail_in + (bytes.size() - fed);
      const std::uint8_t* next = z.avail_in ? z.next_in : bytes.data() + fed;
      if (left >= 2 && next[0] == 0x1f && next[1] == 0x8b) {
        // Resetting keeps the input position, and size is left alone, so the next member's output
        // is appended and the limit covers all members together.
        inflateReset(&z);
        continue;
      }
      break;
    }
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
      fail("gzip: " + zlibMessage(z, rc));
    // A full output buffer may mean inflate still holds data, so only spare room with no input
    // left proves truncation. Empty input ends here too.
    if (z.avail_in == 0 && fed == bytes.size() && z.avail_out != 0) fail("gzip: unexpected end of stream");
  }
  inflateEnd(&z);
  out.resize(size);
  return out;
}

}  // namespace vastmoor
