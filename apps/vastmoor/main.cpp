// vastmoor: the client. Boots the packed demo (or --data), plays its input timeline and
// runs headless until the scripts quit or a limit is reached.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "TestCommand.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "framework/boot/Client.h"
#include "framework/luaapi/LuaApi.h"

namespace fs = std::filesystem;

namespace {

// The packed demo sits in the build tree beside bin/: build/data/demo.
fs::path defaultData() {
  std::error_code ec;
  // The link names the running binary, so the result doesn't depend on the current folder:
  // /x/build/bin/vastmoor drops two components and gives /x/build/data/demo.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without the link the path is relative and resolves against the current folder.
  if (ec) return "data/demo";
  return (exe.parent_path().parent_path() / "data" / "demo").lexically_normal();
}

// The run limits are checked here rather than by CLI11's range checks, which let "nan" through
// and print the whole range of a double when they refuse.
std::optional<int> positiveCount(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: "12x" stops early at the x, "" and "+5" don't parse, and
  // 2147483648 overflows int. Zero and negatives parse but are refused.
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Below the engine's time tolerance a limit would end the run before its first frame.
constexpr double kMinSeconds = 1e-6;

std::optional<double> secondsLimit(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "nan" and "inf", and a NaN would pass the minimum test because comparing it
  // yields false, so isfinite is needed as well. "1e-7" parses but is below the minimum.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < kMinSeconds)
    return std::nullopt;
  return value;
}

}  // namespace

// Turns the command line into ClientOptions and hands them to RunClient. Everything that can be
// refused as bad usage is checked before the client starts, and each refusal returns
// kClientBadUsage.
int main(int argc, char** argv) {
  // "test" counts only as the first argument. Shifting argv by one makes it argv[0] for
  // RunTestCommand, which parses the rest with its own options.
  if (argc > 1 && std::string(argv[1]) == "test") return RunTestCommand(argc - 1, argv + 1, defaultData());
  CLI::App cli{"vastmoor: the Vastmoor client"};
  cli.footer(
      "Lua tests: vastmoor test [--data DIR] [FILE-OR-PATTERN...] runs *_test.lua files, each in a fresh client,\n"
      "and ends with the line \"N passed, N failed\" (vastmoor test --help).\n"
      "Arguments after -- are the desktop game hall's: port=N id=OPENID key=KEY pfkey=PFKEY ...");
  vastmoor::ClientOptions options;
  // The three limits are read as text so that positiveCount and secondsLimit judge them and a
  // refusal can quote what was typed.
  std::string data, persistent, platform = "linux", shell, input, dumpApi, frames, seconds, fps;
  bool window = false;
  cli.add_option("--data", data, "packaged data folder (default: the packed demo)");
  cli.add_option("--persistent", persistent, "writable folder (default under $XDG_DATA_HOME)");
  cli.add_option("--platform", platform,
                 "platform kind: linux, android, ios, windows-player, windows-editor, macos-editor, webgl");
  cli.add_option("--shell", shell, "desktop shell settings (JSON)");
  cli.add_option("--input", input, "input timeline (JSON lines)");
  // Whichever limit comes first ends the run.
  cli.add_option("--frames", frames, "stop after N frames");
  cli.add_option("--seconds", seconds, "stop after S seconds of game time");
  cli.add_option("--fps", fps, "frames per second of the headless clock");
  cli.add_flag("--realtime", options.realtime, "advance by the wall clock");
  cli.add_flag("--window", window, "open a window (paced by the wall clock)");
  std::string screenshot;
  cli.add_option("--screenshot", screenshot, "write the composed frame as PNG to FILE");
  cli.add_option("--screenshot-frame", options.screenshotFrame, "the frame --screenshot writes (default: the last)")
      ->check(CLI::PositiveNumber);
  cli.add_flag("--watch", options.watch, "re-read changed Lua modules between frames (window and realtime runs)");
  std::string report;
  cli.add_option("--report", report, "write a JSON run report to FILE at exit");
  std::string audioOut;
  cli.add_option("--audio-out", audioOut, "write the sound mix as WAV to FILE");
  cli.add_option("--dump-api", dumpApi, "write the Lua API annotations and reference to DIR and exit");
  // Everything after the first "--" belongs to the desktop game hall.
  int ownArgs = argc;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--") {
      ownArgs = i;
      break;
    }
  // With `vastmoor --fps 30 -- port=1 id=2`, ownArgs is 3: CLI11 sees the first three entries, and
  // port=1 and id=2 go to the hall unparsed.
  for (int i = ownArgs + 1; i < argc; ++i) options.hallArguments.emplace_back(argv[i]);
  try {
    cli.parse(ownArgs, argv);
  } catch (const CLI::ParseError& e) {
    int code = cli.exit(e);
    return code == 0 ? 0 : vastmoor::kClientBadUsage;
  }

  // An absent limit stays 0 (none); a refused one is one short line and status 2.
  const char* const kCount = "must be a whole number from 1 to 2147483647";
  // count() separates an absent option from a refused one: no --frames gives 0, while `--frames 0`
  // goes through positiveCount and comes back empty.
  std::optional<int> frameLimit = cli.count("--frames") ? positiveCount(frames) : 0;
  std::optional<double> secondLimit = cli.count("--seconds") ? secondsLimit(seconds) : 0;
  std::optional<int> frameRate = cli.count("--fps") ? positiveCount(fps) : 0;
  const struct {
    const char* option;
    // A reference to the local string, so the table must not outlive this function's variables.
    const std::string& text;
    bool ok;
    const char* wanted;
  } limits[] = {{"--frames", frames, frameLimit.has_value(), kCount},
                {"--seconds", seconds, secondLimit.has_value(), "must be a finite number of at least 0.000001"},
                {"--fps", fps, frameRate.has_value(), kCount}};
  // Only the first refused limit in table order is reported, with its text cut to 40 characters.
  for (const auto& l : limits) {
    if (l.ok) continue;
    std::fprintf(stderr, "vastmoor: %s \"%.40s\": %s\n", l.option, l.text.c_str(), l.wanted);
    return vastmoor::kClientBadUsage;
  }
  // All three hold a value here, since the loop above returned if one was empty.
  options.frames = *frameLimit;
  options.seconds = *secondLimit;
  options.fps = *frameRate;

  auto kind = engine::parsePlatform(platform);
  if (!kind) {
    std::fprintf(stderr, "vastmoor: unknown --platform \"%s\"\n", platform.c_str());
    return vastmoor::kClientBadUsage;
  }
  // Comes before the data folder check, so the API can be dumped without packaged data; the limits
  // and platform given must still be valid.
  if (!dumpApi.empty()) return vastmoor::WriteApiDump(dumpApi) ? 0 : 1;

  options.platform = *kind;
  options.window = window;
  // A relative --data is resolved against the current folder.
  options.data = data.empty() ? defaultData() : fs::absolute(data);
  options.persistent = persistent;
  options.shell = shell;
  options.input = input;
  // These output paths are made absolute only when given; otherwise the fields keep the defaults
  // of ClientOptions.
  if (!screenshot.empty()) options.screenshot = fs::absolute(screenshot);
  if (!report.empty()) options.report = fs::absolute(report);
  if (!audioOut.empty()) options.audioOut = fs::absolute(audioOut);
  // Checks the folder finally chosen, so a missing packed demo is reported the same way as a wrong
  // --data.
  if (!fs::is_directory(options.data)) {
    std::fprintf(stderr, "vastmoor: no data folder at %s\n", options.data.c_str());
    return vastmoor::kClientBadUsage;
  }
  return vastmoor::RunClient(options);
}
