#pragma once
// A bundle file taken apart: its table of contents and the bytes of every entry it
// names, decompressed and checked. Pure data, made on any thread.
#include <map>
#include <string>

#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"

namespace engine {

struct BundleArchive {
  // Refuses archives that would unpack past this, so a crafted file cannot exhaust memory.
  static constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;

  BundleToc toc;
  std::map<std::string, Bytes> entries;  // every entry the TOC names

  // Throws BundleError naming `file` for a truncated, corrupted or inconsistent archive.
  static BundleArchive read(const Bytes& bytes, const std::string& file);
  static Bytes readFile(const std::string& path);
};

}  // namespace engine
