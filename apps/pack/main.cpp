// vastmoor-pack: turns the game's sources into the data the client reads.
#include <iostream>

#include "Steps.h"

int main(int argc, char** argv) {
  CLI::App app{"vastmoor-pack: packs game data for the Vastmoor client"};
  app.require_subcommand(1);
  vastmoor::pack::addLuaStep(app);
  vastmoor::pack::addBundleSteps(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "pack: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
