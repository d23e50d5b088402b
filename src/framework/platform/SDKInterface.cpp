#include "framework/platform/SDKInterface.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

#include "framework/diag/GamePlayerPrefs.h"
#include "host/NativeShell.h"

namespace vastmoor {
namespace {

// A member taken as text and read as a decimal int32: a JSON number or a numeric string.
int32_t intMember(const nlohmann::json& obj, const char* key, const std::string& answer) {
  auto it = obj.find(key);
  if (it == obj.end()) throw std::runtime_error(std::string("getGameInfo answer lacks \"") + key + "\": " + answer);
  std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::runtime_error(std::string("getGameInfo answer: \"") + key + "\" is not an integer: " + answer);
  }
  return value;
}

}  // namespace

void SDKInterface::Init() {
  _installVersion = GamePlayerPrefs::GetInt("InstallVersion", 0);
  _mainVersion = GamePlayerPrefs::GetInt("MainVersion", 0);
  std::string answer = InvokeSDK(R"({"event":"getGameInfo","params":{}})");
  auto doc = nlohmann::json::parse(answer, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    throw std::runtime_error("getGameInfo answer is not a JSON object: " + answer);
  }
  // Both are read before anything is stored, so a bad answer leaves the stored version alone.
  int32_t install = intMember(doc, "installVersion", answer);
  int32_t offset = intMember(doc, "abOffset", answer);
  _installVersion = install;
  GamePlayerPrefs::SetInt("InstallVersion", _installVersion);
  _assetBundleOffset = offset;
}

std::string SDKInterface::InvokeSDK(const std::string& json) { return host::shell().invokeSDK(json); }

void SDKInterface::InvokeSDKOnMainThread(const std::string& json) { host::shell().invokeSDKOnMainThread(json); }

void SDKInterface::RegSDKCallback(Callback callback) { _sdkCallback = std::move(callback); }

void SDKInterface::OnSDKCallback(const std::string& text) {
  if (!_sdkCallback) return;
  auto cb = _sdkCallback;  // the callback may register a new one while running
  cb(text);
}

void SDKInterface::ResetForTests() {
  _installVersion = 0;
  _eVer = 0;
  _assetBundleOffset = 0;
  _mappingPath.clear();
  _curlVersion = 1;
  _mainVersion = 0;
  _sdkCallback = nullptr;
}

}  // namespace vastmoor
