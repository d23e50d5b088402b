// vastmoor-pack: turns the game's sources into the data the client reads.
#include <iostream>

#include "Steps.h"

namespace {

// The client's status for bad usage; CLI11's own codes (105, 106, 109...) tell a script nothing.
constexpr int kBadUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vastmoor-pack: packs game data for the Vastmoor client"};
  app.require_subcommand(1);
  vastmoor::pack::addLuaStep(app);
  vastmoor::pack::addBundleSteps(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version are parse "errors" that exit 0.
    return app.exit(e) == 0 ? 0 : kBadUsage;
  } catch (const std::exception& e) {
    std::cerr << "pack: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
