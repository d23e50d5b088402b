#pragma once
// The bridge to the native shell: JSON event texts go to the shell and answers come back;
// texts from the shell (and the client's own focus event) go to the one callback the
// scripts registered.
#include <cstdint>
#include <functional>
#include <string>

#include "framework/boot/Singleton.h"

namespace vastmoor {

class SDKInterface : public Singleton<SDKInterface> {
public:
  using Callback = std::function<void(const std::string&)>;

  // The single receiver of every event toward the scripts.
  static inline Callback _sdkCallback;

  // Reads the install version and the bundle data offset from the shell ("getGameInfo").
  // Throws std::runtime_error when the answer is not an object holding both integers.
  void Init();
  std::string InvokeSDK(const std::string& json);
  void InvokeSDKOnMainThread(const std::string& json);
  static void RegSDKCallback(Callback callback);
  void OnSDKCallback(const std::string& text);

  int32_t GetInstallVersion() const { return _mainVersion == 0 ? _installVersion : _eVer; }
  int32_t GetEVer() const { return _eVer; }
  int32_t GetInstallCurVersion() const { return _curlVersion; }
  int32_t assetBundleOffset() const { return _assetBundleOffset; }
  const std::string& mappingPath() const { return _mappingPath; }

  // Back to the state of a fresh process (tests).
  void ResetForTests();

private:
  friend class Singleton<SDKInterface>;
  SDKInterface() = default;

  int32_t _installVersion = 0;
  int32_t _eVer = 0;
  int32_t _assetBundleOffset = 0;
  std::string _mappingPath;
  int32_t _curlVersion = 1;
  int32_t _mainVersion = 0;
};

}  // namespace vastmoor
