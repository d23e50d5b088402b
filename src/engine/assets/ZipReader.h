#pragma once
// The quick way through a zip archive held in memory: its central directory parsed in
// place, every offset and size checked against the buffer, entries inflated with raw
// deflate and checked against their CRC. It only takes the plain archives our writer
// makes (stored or deflated entries, no zip64, no encryption, no data descriptors) and
// answers "not handled" for anything else, so the full reader decides those.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/BundleError.h"

namespace engine {

class ZipReader {
 public:
  struct Entry {
    std::string_view name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::size_t dataOffset = 0;  // first byte of the packed data in the buffer
  };

  // Null when the archive is not one this reader takes, or is damaged in any way.
  // The buffer must outlive the reader: names and data are views into it.
  static std::optional<ZipReader> open(std::span<const std::uint8_t> bytes);

  const Entry* find(std::string_view name) const;
  // The entry's bytes, or null when they do not inflate to the recorded size and CRC.
  std::optional<Bytes> read(const Entry& entry) const;
  // The same into `out` (replacing what it held); false, with `out` unspecified, on damage.
  bool readInto(const Entry& entry, Bytes& out) const;
  // A stored entry's bytes in place, checked against its CRC; null for a deflated or
  // damaged one (read() then says which).
  std::optional<std::span<const std::uint8_t>> storedView(const Entry& entry) const;

 private:
  explicit ZipReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool parseDirectory(std::size_t offset, std::size_t size, std::size_t count);
  bool checkLocalHeader(const Entry& central, std::uint16_t version, std::uint16_t flags, std::uint32_t stamp,
                        std::size_t localOffset, std::size_t directoryStart, Entry& out) const;

  std::span<const std::uint8_t> bytes_;
  std::vector<Entry> entries_;  // sorted by name once the directory is read
};

}  // namespace engine
