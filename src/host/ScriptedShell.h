#pragma once
// A shell for tests: answers from a table and records every call in order.
#include <map>
#include <string>
#include <vector>

#include "host/NativeShell.h"

namespace host {

class ScriptedShell : public NativeShell {
public:
  struct Call {
    std::string method;  // "invokeSDK", "invokeSDKOnMainThread", "readAssetsFileBytes", ...
    std::string argument;
  };

  // Answers to invokeSDK by event name ("getGameInfo" -> text).
  std::map<std::string, std::string> answers;
  // Package files by asset name (for readAssetsFileBytes / isQovResExists) and jar paths.
  std::map<std::string, std::string> assets;
  std::map<std::string, bool> paths;
  std::vector<Call> calls;

  std::string invokeSDK(const std::string& json) override;
  void invokeSDKOnMainThread(const std::string& json) override;
  std::optional<std::string> readAssetsFileBytes(const std::string& name) override;
  bool isFileExists(const std::string& path) override;
  bool isQovResExists(const std::string& name) override;
};

}  // namespace host
