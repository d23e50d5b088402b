#pragma once
// The quick way through a table of contents: one pass over the JSON the packer writes,
// no document tree. It only takes a well-formed table with the known keys and string
// values without escapes; anything else (including every malformed table) answers null,
// and the full JSON reader decides it and words the error.
#include <optional>
#include <string_view>

#include "engine/assets/BundleToc.h"

namespace engine {

class TocFastReader {
 public:
  static std::optional<BundleToc> read(std::string_view json);
};

}  // namespace engine
