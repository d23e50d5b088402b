#pragma once
// The engine's application facts: which platform it pretends to be, its folders, frame
// rate and screen settings, focus and quitting, device facts and the clipboard.
// Main thread only; one process-wide instance.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The engine's platform numbers; the scripts compare against these integers.
enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  WebGLPlayer = 17,
};

// Command-line names: linux, android, ios, windows-player, windows-editor, macos-editor, webgl.
std::optional<RuntimePlatform> parsePlatform(std::string_view name);
// The command-line name; macOS player, which has none on the command line, prints "macos-player".
const char* platformName(RuntimePlatform platform);
bool isEditor(RuntimePlatform platform);
bool isMobile(RuntimePlatform platform);

// Facts about the device, read once.
struct SystemInfo {
  bool supportsInstancing = true;
  std::string graphicsDeviceName;
  int processorFrequency = 0;  // MHz
  int processorCount = 1;
  int systemMemorySize = 0;  // MB
  std::string deviceModel;
  std::string deviceName;
  std::string deviceUniqueIdentifier;
  std::string operatingSystem;
};

// Parsers of the kernel's text files, apart so that they can be fed any text.
int cpuMHzFromCpuInfo(std::string_view cpuinfo);    // 0 when no "cpu MHz" line
int memoryMBFromMemInfo(std::string_view meminfo);  // 0 when no "MemTotal" line

class Application {
 public:
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  static Application& instance();
  // Replaces the instance by a fresh one (tests).
  static void reset();

  RuntimePlatform platform() const { return platform_; }
  void setPlatform(RuntimePlatform platform) { platform_ = platform; }
  bool isEditor() const { return engine::isEditor(platform_); }
  bool isMobilePlatform() const { return engine::isMobile(platform_); }

  // Writable folder; default $XDG_DATA_HOME/vastmoor, else ~/.local/share/vastmoor.
  const std::filesystem::path& persistentDataPath() const { return persistent_; }
  void setPersistentDataPath(std::filesystem::path path) { persistent_ = std::move(path); }
  // The packaged data folder; it is also the streaming-assets folder unless set apart.
  const std::filesystem::path& dataPath() const { return data_; }
  void setDataPath(std::filesystem::path path);
  const std::filesystem::path& streamingAssetsPath() const { return streaming_; }
  void setStreamingAssetsPath(std::filesystem::path path) { streaming_ = std::move(path); }
  // The process's current folder, read on each call.
  std::filesystem::path workingFolder() const;

  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int sleepTimeout() const { return sleepTimeout_; }
  void setSleepTimeout(int timeout) { sleepTimeout_ = timeout; }

  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // Sizes below 1 are refused with an error line.
  bool setScreenSize(int width, int height);

  bool isFocused() const { return focused_; }
  // Fires the focus handlers only when the state changes.
  void setFocus(bool focused);
  int onFocusChanged(std::function<void(bool)> handler);
  void removeFocusHandler(int id);

  // Handlers asked before quitting; any one answering false refuses the quit.
  int addWantsToQuit(std::function<bool()> handler);
  void removeWantsToQuit(int id);
  int onQuitting(std::function<void()> handler);
  void removeQuittingHandler(int id);
  // Asks the wantsToQuit handlers; when none refuses, raises the quit flag and fires the
  // quitting handlers once. Returns whether the quit goes ahead.
  bool quit(int exitCode = 0);
  bool quitRequested() const { return quitRequested_; }
  int exitCode() const { return exitCode_; }

  const SystemInfo& systemInfo();

  // In-process clipboard text.
  const std::string& systemCopyBuffer() const { return clipboard_; }
  void setSystemCopyBuffer(std::string text) { clipboard_ = std::move(text); }

  // Quality setting: bone weights per vertex in skinning, 1, 2 or 4; other counts are refused
  // (false).
  int skinWeights() const { return skinWeights_; }
  bool setSkinWeights(int count);

  static const char* engineVersion();

 private:
  Application();

  RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  std::filesystem::path persistent_, data_, streaming_;
  int targetFrameRate_ = -1;
  int sleepTimeout_ = kSystemSetting;
  int screenWidth_ = 1920, screenHeight_ = 1080;
  bool focused_ = true;
  bool quitRequested_ = false;
  bool askingToQuit_ = false;
  int exitCode_ = 0;
  int nextId_ = 1;
  std::map<int, std::function<void(bool)>> focusHandlers_;
  std::map<int, std::function<bool()>> wantsToQuit_;
  std::map<int, std::function<void()>> quitting_;
  std::optional<SystemInfo> info_;
  std::string clipboard_;
  int skinWeights_ = 4;
};

// A new random (version 4) GUID as 32 lowercase hex digits in 8-4-4-4-12 groups.
std::string newGuid();

}  // namespace engine
