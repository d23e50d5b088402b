#pragma once
// The packer's steps, one subcommand each. A step registers its options and its
// run callback on the app; a failure is thrown as PackError and ends the program
// with a non-zero status.
#include <CLI/CLI.hpp>

#include <stdexcept>

namespace vastmoor::pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `lua SRC_DIR DST_DIR`: scrambled, signed or plain copies of every .lua file.
void addLuaStep(CLI::App& app);
// `bundles CONTENT_DIR OUT_DIR [--hash]` and `luabundles LUA_DIR OUT_DIR [--per-bundle N]`.
void addBundleSteps(CLI::App& app);

}  // namespace vastmoor::pack
