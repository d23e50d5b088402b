#pragma once
// The scripts' toolbox of static functions and fields. For now only the fields other
// framework classes read.
#include <string>

namespace vastmoor {

class FunctionUtil {
 public:
  // Resources come from asset bundles (true) or from loose development files (false).
  static inline bool IsUseAB = true;
  // The server address given on the desktop command line.
  static inline std::string ServerAddr;
};

}  // namespace vastmoor
