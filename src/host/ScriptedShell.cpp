/*
 * Each call is recorded before its answer is looked up, so a test sees even the calls that found
 * nothing. Answers come from the public tables, which a test fills beforehand.
 */
#include "host/ScriptedShell.h"

#include <nlohmann/json.hpp>

namespace host {

std::string ScriptedShell::invokeSDK(const std::string& json) {
  calls.push_back({"invokeSDK", json});
  auto doc = nlohmann::json::parse(json, nullptr, false);
  // Malformed JSON parses to a discarded value, which is no object, and so ends in the empty
  // answer.
  if (doc.is_object() && doc.contains("event") && doc["event"].is_string()) {
    auto it = answers.find(doc["event"].get<std::string>());
    if (it != answers.end()) return it->second;
  }
  return "";
}

void ScriptedShell::invokeSDKOnMainThread(const std::string& json) { calls.push_back({"invokeSDKOnMainThread", json}); }

std::optional<std::string> ScriptedShell::readAssetsFileBytes(const std::string& name) {
  calls.push_back({"readAssetsFileBytes", name});
  auto it = assets.find(name);
  if (it == assets.end()) return std::nullopt;
  return it->second;
}

bool ScriptedShell::isFileExists(const std::string& path) {
  calls.push_back({"isFileExists", path});
  auto it = paths.find(path);
  // A path listed as false answers the same as one not listed.
  return it != paths.end() && it->second;
}

bool ScriptedShell::isQovResExists(const std::string& name) {
  calls.push_back({"isQovResExists", name});
  return assets.count(name) > 0;
}

}  // namespace host
