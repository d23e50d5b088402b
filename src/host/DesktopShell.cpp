/*
 * Answers JSON event envelopes and package file queries from fixed settings. Both invoke entry
 * points go through handle(), which returns a text at once for questions and an empty string for
 * actions. The results of login-style actions travel separately as further event texts through the
 * postCallback hook. File queries read the optional package archive and report absence when there
 * is none.
 */
#include "host/DesktopShell.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "host/OpenWeb.h"

namespace host {

using nlohmann::ordered_json;

DesktopShell::DesktopShell(ShellSettings settings, Hooks hooks) : _settings(std::move(settings)), _hooks(std::move(hooks)) {
  // An archive that cannot be opened throws out of the constructor; an empty path leaves _package
  // null, which each file query checks.
  if (!_settings.package.empty()) _package = std::make_unique<PackageReader>(_settings.package);
}

std::string DesktopShell::DeviceInfo(const std::string& gameId) {
  ordered_json j;
  j["os"] = "win";
  j["osVersion"] = "1";
  j["deviceModel"] = "PC";
  j["bindPhone"] = 0;
  j["gameId"] = gameId;
  // The replace handler matters because dump() throws by default on a string that is not UTF-8.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void DesktopShell::post(std::string text) {
  if (_hooks.postCallback) _hooks.postCallback(std::move(text));
}

std::string DesktopShell::handle(const std::string& text) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // check turns into a warning and an empty answer.
  auto doc = ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("event") || !doc["event"].is_string()) {
    engine::Log::warning("desktop shell: not an event envelope: " + text);
    return "";
  }
  const std::string event = doc["event"].get<std::string>();
  if (event == "getGameInfo") return _settings.gameInfo;
  if (event == "needDecryptLua") return _settings.needDecryptLua;
  if (event == "getDeviceInfo") return deviceInfo();
  if (event == "getNotchInfo") return notchInfo();
  if (event == "sdkInit") {
    post(R"({"event":"initCallback","params":"sucess"})");
  } else if (event == "checkUserInfo") {
    post(R"({"event":"loginCallback","params":"ssucess"})");
  } else if (event == "sdkLogin") {
    ordered_json user;
    user["appId"] = _settings.appId;
    user["openId"] = _settings.openId;
    user["port"] = _settings.port;
    user["openKey"] = _settings.openKey;
    user["pfkey"] = _settings.pfkey;
    post(R"({"event":"authCodeCallback","params":)" + user.dump() + "}");
  } else if (event == "openWeb") {
    auto params = doc.find("params");
    if (params != doc.end() && params->is_object() && params->contains("url") && (*params)["url"].is_string())
      OpenWeb((*params)["url"].get<std::string>());
    else
      engine::Log::warning("desktop shell: openWeb without a \"url\" text: " + text);
  } else if (event == "exitGame") {
    if (_settings.exitQuits && _hooks.quit) _hooks.quit();
  } else if (auto it = _settings.answers.find(event); it != _settings.answers.end()) {
    // Reached only by events that no branch above names, so an answers entry for "sdkInit" or
    // "getDeviceInfo" has no effect.
    return it->second;
  }
  return "";
}

std::string DesktopShell::invokeSDK(const std::string& json) { return handle(json); }

void DesktopShell::invokeSDKOnMainThread(const std::string& json) { handle(json); }

std::optional<std::string> DesktopShell::readAssetsFileBytes(const std::string& name) {
  if (!_package) return std::nullopt;
  return _package->read("assets/" + name);
}

bool DesktopShell::isFileExists(const std::string& path) {
  if (!_package) return false;
  auto entry = PackageReader::entryOfJarPath(path);
  return entry && _package->exists(*entry);
}

bool DesktopShell::isQovResExists(const std::string& name) {
  if (!_package) return false;
  // Either place is enough: "a.png" is found as "assets/res/a.png" or as "assets/a.png".
  return _package->exists("assets/res/" + name) || _package->exists("assets/" + name);
}

}  // namespace host
