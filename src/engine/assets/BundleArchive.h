#pragma once
// A bundle file opened: its table of contents read and checked, every entry it names
// located and sized, nothing else inflated. An entry is inflated when it is asked for, so
// a bundle costs the memory of the assets actually used. Made on any thread; entry() may
// be called from several threads at once.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"
#include "engine/assets/ZipReader.h"

typedef struct zip zip_t;

namespace engine {

class BundleArchive {
 public:
  // The most one bundle may inflate to, its table of contents included; checked against
  // the sizes the archive records before anything is inflated, so a small crafted file
  // cannot exhaust memory. Process-wide; the default is 1 GiB.
  static constexpr std::uint64_t kDefaultMaxInflatedBytes = 1ull << 30;
  static std::uint64_t maxInflatedBytes();
  static void setMaxInflatedBytes(std::uint64_t limit);

  // Throws BundleError naming `file` for a truncated, corrupted or inconsistent archive
  // and for one over the inflate limit. The archive keeps `bytes` (still packed).
  static std::shared_ptr<const BundleArchive> open(Bytes bytes, const std::string& file);
  // The bytes of a whole file, plain or "jar:" (see engine/FileBytes.h).
  static Bytes readFile(const std::string& path);

  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;
  ~BundleArchive();

  const BundleToc& toc() const { return toc_; }
  // The sum of the recorded sizes of the table and every entry it names.
  std::uint64_t inflatedSize() const { return inflatedSize_; }
  // A fresh buffer with the entry inflated and checked against its checksum; the caller
  // may keep it (assets hold it as it is). Throws BundleError naming the file and entry.
  std::shared_ptr<const Bytes> entry(const std::string& name) const;

 private:
  BundleArchive(Bytes bytes, std::string file);
  void openQuick();
  void openFull();

  std::string file_;
  Bytes bytes_;
  BundleToc toc_;
  std::uint64_t inflatedSize_ = 0;
  std::optional<ZipReader> quick_;  // views into bytes_
  zip_t* full_ = nullptr;           // for archives the quick reader does not take
  mutable std::mutex fullMutex_;    // libzip archives are not safe to share between threads
};

}  // namespace engine
