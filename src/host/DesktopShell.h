#pragma once
// The shell on a desktop: answers the client's questions from its settings and the
// scripts' events the way the desktop hall does, posting callbacks back through the
// boot object's OnSDKCallback.
#include <functional>
#include <memory>

#include "host/NativeShell.h"
#include "host/PackageReader.h"
#include "host/ShellSettings.h"

namespace host {

class DesktopShell : public NativeShell {
public:
  struct Hooks {
    // Delivers an event text to the scripts later, on the main thread (OnSDKCallback).
    std::function<void(std::string)> postCallback;
    // Asks the client to quit ("exitGame").
    std::function<void()> quit;
  };

  DesktopShell(ShellSettings settings, Hooks hooks);

  std::string invokeSDK(const std::string& json) override;
  void invokeSDKOnMainThread(const std::string& json) override;
  std::optional<std::string> readAssetsFileBytes(const std::string& name) override;
  bool isFileExists(const std::string& path) override;
  bool isQovResExists(const std::string& name) override;

  const ShellSettings& settings() const { return _settings; }
  // The package serving "jar" folders, or null when the settings name none.
  const PackageReader* package() const { return _package.get(); }

  std::string deviceInfo() const { return DeviceInfo(_settings.gameId); }
  // What a desktop answers for its device: {"os":"win","osVersion":"1","deviceModel":"PC",
  // "bindPhone":0,"gameId":...} (compact; a game id that is not UTF-8 has its bad bytes replaced).
  static std::string DeviceInfo(const std::string& gameId);
  static std::string notchInfo() { return R"({"direction":"1","notchHeight":0})"; }

private:
  std::string handle(const std::string& json);
  void post(std::string text);

  ShellSettings _settings;
  Hooks _hooks;
  std::unique_ptr<PackageReader> _package;
};

}  // namespace host
