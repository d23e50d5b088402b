/*
 * Turns a JSON settings text into a ShellSettings, starting from the struct's defaults and
 * overwriting what the document names. load() reads the file and hands its folder to parse(),
 * which resolves a relative package path against it. A wrong type or value throws
 * std::runtime_error naming the origin and, for a field, its key; unknown keys are ignored.
 */
#include "host/ShellSettings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/FileBytes.h"

namespace host {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& origin, const std::string& what) {
  throw std::runtime_error("shell settings " + origin + ": " + what);
}

std::string text(const json& obj, const char* key, const std::string& fallback, const std::string& origin) {
  auto it = obj.find(key);
  // An explicit null counts as a missing key here and in integer().
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_string()) fail(origin, std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

int integer(const json& obj, const char* key, int fallback, const std::string& origin) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) fail(origin, std::string("\"") + key + "\" must be an integer");
  // get<int>() would wrap a larger value into some other number.
  const bool fits = it->is_number_unsigned() ? std::in_range<int>(it->get<std::uint64_t>())
                                             : std::in_range<int>(it->get<std::int64_t>());
  // For example 3000000000 is a valid JSON integer but exceeds a 32-bit int, so it is refused.
  if (!fits) fail(origin, std::string("\"") + key + "\" is out of range: " + it->dump());
  return it->get<int>();
}

}  // namespace

ShellSettings ShellSettings::parse(const std::string& source, const std::string& origin, const std::string& baseDir) {
  json doc = json::parse(source, nullptr, false);
  if (doc.is_discarded()) fail(origin, "not valid JSON");
  if (!doc.is_object()) fail(origin, "must be a JSON object");
  ShellSettings s;
  if (auto it = doc.find("getGameInfo"); it != doc.end()) {
    // Scripts receive this as text, so an object written directly in the settings is serialized to
    // compact JSON; a null becomes the text "null".
    s.gameInfo = it->is_string() ? it->get<std::string>() : it->dump();
  }
  s.needDecryptLua = text(doc, "needDecryptLua", "0", origin);
  s.package = text(doc, "package", "", origin);
  // With baseDir "conf", the package "../a.zip" becomes "a.zip". An empty baseDir leaves the path
  // relative to the working directory.
  if (!s.package.empty() && !baseDir.empty() && std::filesystem::path(s.package).is_relative()) {
    s.package = (std::filesystem::path(baseDir) / s.package).lexically_normal().string();
  }
  // Passing the field's current value as the fallback keeps the struct's default when the key is
  // absent.
  s.appId = integer(doc, "appId", s.appId, origin);
  s.openId = text(doc, "openId", s.openId, origin);
  s.openKey = text(doc, "openKey", s.openKey, origin);
  s.pfkey = text(doc, "pfkey", s.pfkey, origin);
  s.port = integer(doc, "port", s.port, origin);
  s.gameId = text(doc, "gameId", s.gameId, origin);
  s.analyticsAppId = text(doc, "analyticsAppId", s.analyticsAppId, origin);
  s.analyticsEndpoint = text(doc, "analyticsEndpoint", s.analyticsEndpoint, origin);
  if (!s.analyticsEndpoint.empty() && s.analyticsEndpoint.rfind("http://", 0) != 0 &&
      s.analyticsEndpoint.rfind("https://", 0) != 0)
    fail(origin, "\"analyticsEndpoint\" must be an http:// or https:// address");
  if (auto it = doc.find("answers"); it != doc.end()) {
    if (!it->is_object()) fail(origin, "\"answers\" must be an object of texts");
    // Answers are sent as text, so a value such as {"a":1} is stored as its compact JSON.
    for (auto& [k, v] : it->items()) s.answers[k] = v.is_string() ? v.get<std::string>() : v.dump();
  }
  if (auto it = doc.find("exitGame"); it != doc.end()) {
    // Unlike the text fields, a null is an error here; only a missing key keeps the default.
    if (!it->is_string() || (*it != "quit" && *it != "ignore"))
      fail(origin, "\"exitGame\" must be \"quit\" or \"ignore\"");
    s.exitQuits = *it == "quit";
  }
  return s;
}

ShellSettings ShellSettings::load(const std::string& path) {
  std::error_code ec;
  auto text = engine::readFileText(path, ec);
  if (!text) throw std::runtime_error("shell settings " + path + ": cannot be read (" + ec.message() + ")");
  // A bare file name has an empty parent path, so its relative package path is left unchanged.
  return parse(*text, path, std::filesystem::path(path).parent_path().string());
}

}  // namespace host
