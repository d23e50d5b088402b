#pragma once
// The client started by the desktop game hall (hall arguments after "--"): QQHallSDK reads
// the arguments once at start, the scripts' shell events go to QQHallSDK.GameToQQHall instead
// of the desktop shell, and the engine's quit requests (the window's close button, SIGINT or
// SIGTERM in any run) go through QQHallSDK.WantoQuit.
#include <memory>
#include <string>
#include <vector>

#include "host/ShellSettings.h"

namespace engine {
class Engine;
}

namespace host {
class NativeShell;
}

namespace vastmoor {

class HallMode {
 public:
  // base keeps answering "needDecryptLua" and the package reads; settings give the hall
  // application id, the game id and the analytics settings. A bad hall argument is logged
  // as an error and leaves the hall uninitialised (no connection, no quit handler).
  HallMode(engine::Engine& engine, const std::vector<std::string>& arguments, std::shared_ptr<host::NativeShell> base,
           const host::ShellSettings& settings);
  // Drops the hall connection, the quit handler and the signal handlers.
  ~HallMode();
  HallMode(const HallMode&) = delete;
  HallMode& operator=(const HallMode&) = delete;

  // The shell the client uses in hall mode.
  std::shared_ptr<host::NativeShell> shell() const { return _shell; }

  // A pending SIGINT or SIGTERM becomes a quit request (called once per frame).
  static void PollQuitSignal();

 private:
  std::shared_ptr<host::NativeShell> _shell;
};

}  // namespace vastmoor
