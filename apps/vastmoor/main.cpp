// vastmoor: the client. Boots the packed demo (or --data), plays its input timeline and
// runs headless until the scripts quit or a limit is reached.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/Application.h"
#include "engine/Log.h"
#include "framework/boot/Client.h"
#include "framework/luaapi/LuaApi.h"

namespace fs = std::filesystem;

namespace {

// The packed demo sits in the build tree beside bin/: build/data/demo.
fs::path defaultData() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "data/demo";
  return (exe.parent_path().parent_path() / "data" / "demo").lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"vastmoor: the Vastmoor client"};
  vastmoor::ClientOptions options;
  std::string data, persistent, platform = "linux", shell, input, dumpApi;
  bool window = false;
  cli.add_option("--data", data, "packaged data folder (default: the packed demo)");
  cli.add_option("--persistent", persistent, "writable folder (default under $XDG_DATA_HOME)");
  cli.add_option("--platform", platform,
                 "platform kind: linux, android, ios, windows-player, windows-editor, macos-editor, webgl");
  cli.add_option("--shell", shell, "desktop shell settings (JSON)");
  cli.add_option("--input", input, "input timeline (JSON lines)");
  // Whichever limit comes first ends the run.
  cli.add_option("--frames", options.frames, "stop after N frames")->check(CLI::PositiveNumber);
  cli.add_option("--seconds", options.seconds, "stop after S seconds of game time")->check(CLI::PositiveNumber);
  cli.add_option("--fps", options.fps, "frames per second of the headless clock")->check(CLI::PositiveNumber);
  cli.add_flag("--realtime", options.realtime, "advance by the wall clock");
  cli.add_flag("--window", window, "open a window");
  std::string screenshot;
  cli.add_option("--screenshot", screenshot, "write the composed frame as PNG to FILE");
  cli.add_option("--screenshot-frame", options.screenshotFrame, "the frame --screenshot writes (default: the last)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--dump-api", dumpApi, "write the Lua API annotations and reference to DIR and exit");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = cli.exit(e);
    return code == 0 ? 0 : vastmoor::kClientBadUsage;
  }

  auto kind = engine::parsePlatform(platform);
  if (!kind) {
    std::fprintf(stderr, "vastmoor: unknown --platform \"%s\"\n", platform.c_str());
    return vastmoor::kClientBadUsage;
  }
  if (!dumpApi.empty()) return vastmoor::WriteApiDump(dumpApi) ? 0 : 1;
  if (window) engine::Log::warning("--window: this build has no windowed backend; running headless");

  options.platform = *kind;
  options.data = data.empty() ? defaultData() : fs::absolute(data);
  options.persistent = persistent;
  options.shell = shell;
  options.input = input;
  if (!screenshot.empty()) options.screenshot = fs::absolute(screenshot);
  if (!fs::is_directory(options.data)) {
    std::fprintf(stderr, "vastmoor: no data folder at %s\n", options.data.c_str());
    return vastmoor::kClientBadUsage;
  }
  return vastmoor::RunClient(options);
}
