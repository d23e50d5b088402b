#pragma once
// The one failure type of bundle reading and packing; its text names the file.
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

class BundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
