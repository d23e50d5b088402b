#pragma once
// gzip members in memory through zlib: one member at the default level out, any gzip stream
// in. Decompressing stops with GzipError once the output would pass a limit, so a small
// hostile stream cannot take all memory.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace vastmoor {

class GzipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> GzipCompress(std::span<const std::uint8_t> bytes);
// Reads in 4096-byte chunks; throws GzipError with zlib's message for bytes that are not a
// complete gzip stream, and when the output would pass maxOutput bytes.
std::vector<std::uint8_t> GzipDecompress(std::span<const std::uint8_t> bytes, std::uint64_t maxOutput);

}  // namespace vastmoor
