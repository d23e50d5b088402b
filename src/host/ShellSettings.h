#pragma once
// The desktop shell's settings file (--shell FILE): what it answers and how it hosts
// the client. Documented in docs/formats.md.
#include <map>
#include <optional>
#include <string>

namespace host {

struct ShellSettings {
  // Answer to "getGameInfo": the JSON text of the "getGameInfo" member (a string member is
  // answered verbatim, so a broken answer can be staged).
  std::string gameInfo = R"({"abOffset":0,"installVersion":0})";
  // Answer to "needDecryptLua"; absent means "0" (scrambled sources).
  std::string needDecryptLua = "0";
  // A zip archive that plays the Android package for "jar" folders (absolute, or relative to
  // the settings file).
  std::string package;
  // Identity handed to the scripts on "sdkLogin".
  int appId = 1000;
  std::string openId = "desktop";
  std::string openKey;
  std::string pfkey;
  int port = 0;
  // The product's game id in the device information.
  std::string gameId = "1000";
  // Analytics of the hall build: the project's app id and the upload address (empty: events
  // are only kept and counted).
  std::string analyticsAppId = "3e17b02c6d9f48a1b5c07e2d94f6a83b";
  std::string analyticsEndpoint;
  // Fixed answers for further events, by event name.
  std::map<std::string, std::string> answers;
  // Whether "exitGame" quits the client.
  bool exitQuits = true;

  // Throws std::runtime_error naming the file and the problem.
  static ShellSettings load(const std::string& path);
  static ShellSettings parse(const std::string& text, const std::string& origin, const std::string& baseDir = "");
};

}  // namespace host
