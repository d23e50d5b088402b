#pragma once
// The client put together: the engine, the desktop shell, the boot scene with its
// "GameStart" object, the input timeline and the frame loop.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/InputTimeline.h"

namespace engine {
class Engine;
class Input;
}  // namespace engine

namespace host {
class NativeShell;
}

namespace vastmoor {

struct ClientOptions {
  std::filesystem::path data;        // packaged data folder
  std::filesystem::path persistent;  // empty: the platform default
  engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer;
  std::filesystem::path shell;  // empty: data/shell.json when present
  std::filesystem::path input;  // empty: data/input.jsonl when present
  int frames = 0;               // 0: no limit
  double seconds = 0;           // of game time, 0: no limit
  int fps = 0;                  // headless frame rate; 0: 30
  bool realtime = false;
  // Draws into a desktop window (paced by the wall clock) instead of off-screen.
  bool window = false;
  // Writes the composed frame as PNG at frame screenshotFrame (0: the last frame).
  std::filesystem::path screenshot;
  int screenshotFrame = 0;
  // The desktop game hall's arguments (after "--"); when given, the hall serves the shell events.
  std::vector<std::string> hallArguments;
  // Writes the sound mix as a 16-bit stereo WAV file.
  std::filesystem::path audioOut;
  // Tests hand in their own shell; otherwise the desktop shell reads `shell`.
  std::shared_ptr<host::NativeShell> shellOverride;
  // Re-reads changed Lua modules between frames (see LiveReload.h).
  bool watch = false;
  // Writes the run report (RunReport.h) here at exit.
  std::filesystem::path report;
  // Extra steps of a run: `prepare` once the engine exists, before the first frame; `finish`
  // after the last frame, while the Lua state still lives; `extraInput` in each input step,
  // after the timeline (the test runner's injected events).
  std::function<void(engine::Engine&)> prepare;
  std::function<void(engine::Engine&)> finish;
  std::function<void(int frame, engine::Input&, const engine::InputTimeline::Sinks&)> extraInput;
};

// Exit statuses of the client.
enum ClientStatus { kClientOk = 0, kClientStartFailed = 1, kClientBadUsage = 2 };

// Runs the client to its end; returns its exit status. Setup errors (unreadable settings or
// timeline) are reported on the log and give kClientBadUsage.
int RunClient(const ClientOptions& options);

}  // namespace vastmoor
