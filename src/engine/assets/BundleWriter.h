#pragma once
// Writes a bundle file: the entries added, then the table of contents. The packer's
// half of the container; the output is the same bytes for the same input.
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"

namespace engine {

class BundleWriter {
 public:
  explicit BundleWriter(BundleToc toc) : toc_(std::move(toc)) {}

  // compress false stores the bytes as they are (already compressed images and clips).
  void addEntry(std::string name, Bytes bytes, bool compress = true);
  const BundleToc& toc() const { return toc_; }

  // Throws BundleError when an asset's entry was never added.
  Bytes toBytes() const;

 private:
  struct Entry {
    std::string name;
    Bytes bytes;
    bool compress;
  };
  BundleToc toc_;
  std::vector<Entry> entries_;
};

}  // namespace engine
