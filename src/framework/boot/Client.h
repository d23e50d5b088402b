#pragma once
// The client put together: the engine, the desktop shell, the boot scene with its
// "GameStart" object, the input timeline and the frame loop.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/Application.h"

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
  // Writes the sound mix as a 16-bit stereo WAV file.
  std::filesystem::path audioOut;
  // Tests hand in their own shell; otherwise the desktop shell reads `shell`.
  std::shared_ptr<host::NativeShell> shellOverride;
};

// Exit statuses of the client.
enum ClientStatus { kClientOk = 0, kClientStartFailed = 1, kClientBadUsage = 2 };

// Runs the client to its end; returns its exit status. Setup errors (unreadable settings or
// timeline) are reported on the log and give kClientBadUsage.
int RunClient(const ClientOptions& options);

}  // namespace vastmoor
