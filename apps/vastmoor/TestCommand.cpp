// `vastmoor test`: the Lua test runner's command line (TestRunner.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestCommand.h"
#include "engine/Application.h"
#include "framework/boot/Client.h"
#include "framework/boot/TestRunner.h"

namespace fs = std::filesystem;

// Checks the `vastmoor test` command line, then takes one of two roles. Called by a user, it hands
// the data folder, the file patterns and its own executable path to RunTests. Started with the
// hidden --one, it runs that single file through RunTestFile and returns its status. Both roles
// pass the same platform and data folder checks first.
int RunTestCommand(int argc, char** argv, const fs::path& defaultData) {
  CLI::App cli{"vastmoor test: runs *_test.lua files, each in a fresh client, and ends with \"N passed, N failed\""};
  cli.name("vastmoor test");
  std::string data, platform = "linux", persistent, one, oneName, result;
  std::vector<std::string> args;
  cli.add_option("--data", data, "packaged data folder (default: the packed demo)");
  cli.add_option("--platform", platform, "platform kind, as for the client");
  cli.add_option("files", args, "test files, or patterns over the names of the data's *_test.lua files");
  // The runner starts itself once per file with these.
  cli.add_option("--persistent", persistent)->group("");
  cli.add_option("--one", one)->group("");
  cli.add_option("--one-name", oneName)->group("");
  cli.add_option("--result", result)->group("");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = cli.exit(e);
    // --help also arrives as a ParseError, with exit code 0; CLI11's other codes become the
    // client's single usage status.
    return code == 0 ? 0 : vastmoor::kClientBadUsage;
  }
  auto kind = engine::parsePlatform(platform);
  if (!kind) {
    std::fprintf(stderr, "vastmoor test: unknown --platform \"%s\"\n", platform.c_str());
    return vastmoor::kClientBadUsage;
  }
  fs::path dataPath = data.empty() ? defaultData : fs::absolute(data);
  if (!fs::is_directory(dataPath)) {
    std::fprintf(stderr, "vastmoor test: no data folder at %s\n", dataPath.c_str());
    return vastmoor::kClientBadUsage;
  }
  // A non-empty --one selects the single-file role; positional patterns are then ignored.
  if (!one.empty()) {
    vastmoor::ClientOptions options;
    options.platform = *kind;
    options.data = dataPath;
    options.persistent = persistent;
    // Without --one-name the file's path doubles as its name.
    return vastmoor::RunTestFile(options, {one, oneName.empty() ? one : oneName}, result);
  }
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv[0]);
  // The platform goes on as text, already known to parse.
  return vastmoor::RunTests({dataPath, args, self, platform});
}
