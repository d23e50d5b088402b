/*
 * Runs the desktop shell, its settings parser and the scripted shell without a window or a script
 * engine. The desktop tests parse settings from inline JSON, build a shell with hooks that write
 * into a recorder, send it event JSON and compare both the returned answer and what was posted
 * back. The settings tests check defaults, verbatim values and the text of the exceptions. The
 * package test needs python3, because it builds a real archive in a temporary folder first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/DesktopShell.h"
#include "host/ScriptedShell.h"

namespace fs = std::filesystem;

namespace {

// Recorder for the shell's two hooks. The lambdas capture this, so a Posted must keep its address
// and outlive the shell; the tests declare it first for that reason.
struct Posted {
  std::vector<std::string> texts;
  int quits = 0;
  host::DesktopShell::Hooks hooks() {
    return {[this](std::string t) { texts.push_back(std::move(t)); }, [this] { ++quits; }};
  }
};

// Guards: the desktop shell answers each event with the desktop hall's exact texts.
TEST(DesktopShell, AnswersScriptEventsLikeTheHall) {
  // installVersion is given before abOffset here but expected after it below, so the object is
  // written out anew rather than echoed. appId is left out and must show up as its default 1000 in
  // the sdkLogin text.
  auto settings = host::ShellSettings::parse(
      R"({"getGameInfo": {"installVersion": 7, "abOffset": 0}, "needDecryptLua": "1", "openId": "P1",
          "port": 5500, "gameId": "42", "answers": {"custom": "yes"}})",
      "inline");
  Posted posted;
  host::DesktopShell shell(settings, posted.hooks());

  // A null posted means the event must post nothing; otherwise exactly one text is expected.
  struct Case {
    const char* event;
    const char* answer;
    const char* posted;
  } cases[] = {
      {"getGameInfo", R"({"abOffset":0,"installVersion":7})", nullptr},
      {"needDecryptLua", "1", nullptr},
      {"getDeviceInfo", R"({"os":"win","osVersion":"1","deviceModel":"PC","bindPhone":0,"gameId":"42"})", nullptr},
      {"getNotchInfo", R"({"direction":"1","notchHeight":0})", nullptr},
      {"sdkInit", "", R"({"event":"initCallback","params":"sucess"})"},
      {"checkUserInfo", "", R"({"event":"loginCallback","params":"ssucess"})"},
      {"sdkLogin", "",
       R"({"event":"authCodeCallback","params":{"appId":1000,"openId":"P1","port":5500,"openKey":"","pfkey":""}})"},
      {"custom", "yes", nullptr},
      {"reportData", "", nullptr},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the size checks count this event's posts alone.
    posted.texts.clear();
    std::string answer = shell.invokeSDK(std::string(R"({"event":")") + c.event + R"(","params":{}})");
    EXPECT_EQ(answer, c.answer) << c.event;
    if (c.posted) {
      // ASSERT rather than EXPECT, since the next line indexes element 0.
      ASSERT_EQ(posted.texts.size(), 1u) << c.event;
      EXPECT_EQ(posted.texts[0], c.posted);
    } else {
      EXPECT_TRUE(posted.texts.empty()) << c.event;
    }
  }
  // The settings do not mention exitGame, so the default applies and the quit hook runs. A count
  // of 1 also proves that no earlier event quit.
  shell.invokeSDKOnMainThread(R"({"event":"exitGame","params":{}})");
  EXPECT_EQ(posted.quits, 1);
  // Malformed input gives an empty answer, not an exception.
  EXPECT_EQ(shell.invokeSDK("not json"), "");
}

// Guards: a string-valued getGameInfo is answered verbatim, and bad settings name the file.
TEST(ShellSettings, VerbatimAnswersAndClearErrors) {
  EXPECT_EQ(host::ShellSettings::parse(R"({"getGameInfo": "[1,2]"})", "x").gameInfo, "[1,2]");
  EXPECT_EQ(host::ShellSettings::parse("{}", "x").needDecryptLua, "0");
  auto analytics = host::ShellSettings::parse(R"({"analyticsEndpoint": "http://127.0.0.1:9/up"})", "x");
  EXPECT_EQ(analytics.analyticsEndpoint, "http://127.0.0.1:9/up");
  EXPECT_EQ(analytics.analyticsAppId, "3e17b02c6d9f48a1b5c07e2d94f6a83b");
  // In order: wrong root type, truncated JSON, a number for a string, a bad exitGame value, a
  // non-web upload address and a numeric app id.
  for (const char* bad : {"[]", "{", R"({"needDecryptLua": 1})", R"({"exitGame": "maybe"})",
                          R"({"analyticsEndpoint": "file:///tmp/x"})", R"({"analyticsAppId": 7})"}) {
    try {
      host::ShellSettings::parse(bad, "my.json");
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("my.json"), std::string::npos) << e.what();
    }
  }
}

// Guards against an integer setting too large for an int wrapping silently into another value.
TEST(ShellSettings, IntegersOutOfRangeAreRefused) {
  // The largest 32-bit int still passes. Cut to 32 bits, the refused values would turn into 1,
  // 2147483647 and -1.
  EXPECT_EQ(host::ShellSettings::parse(R"({"port": 2147483647})", "x").port, 2147483647);
  for (const char* bad :
       {R"({"port": 4294967297})", R"({"appId": -2147483649})", R"({"port": 18446744073709551615})"}) {
    try {
      host::ShellSettings::parse(bad, "my.json");
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
  }
}

// Guards: jar folders are served from a real zip archive written by another tool.
TEST(DesktopShell, ServesJarPathsFromAZipPackage) {
  fs::path dir = fs::temp_directory_path() / ("vm_pkg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path zipPath = dir / "game.apk";
  // The entries are stored under assets/, while the reads below leave that prefix out.
  std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
                    "z.writestr('assets/src/Main.lua','print(1)'); z.writestr('assets/res/a.ab','AB'); "
                    "z.writestr('assets/empty.txt',''); z.close()\" " +
                    zipPath.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  // The third argument is the folder against which the relative package name is resolved.
  auto settings = host::ShellSettings::parse(R"({"package": "game.apk"})", "s", dir.string());
  Posted posted;
  host::DesktopShell shell(settings, posted.hooks());
  ASSERT_NE(shell.package(), nullptr);
  std::string root = shell.package()->assetsRoot();
  EXPECT_EQ(shell.readAssetsFileBytes("src/Main.lua").value_or("?"), "print(1)");
  // The "?" fallback tells an empty entry, which is present, from a missing one.
  EXPECT_EQ(shell.readAssetsFileBytes("empty.txt").value_or("?"), "");
  EXPECT_FALSE(shell.readAssetsFileBytes("src/None.lua").has_value());
  EXPECT_TRUE(shell.isFileExists(root + "/res/a.ab"));
  EXPECT_TRUE(shell.isFileExists(root + "//res/a.ab"));
  EXPECT_FALSE(shell.isFileExists(root + "/res/b.ab"));
  EXPECT_FALSE(shell.isFileExists("/plain/path"));
  EXPECT_TRUE(shell.isQovResExists("a.ab"));

  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // reader opens it.
  std::ofstream(dir / "bad.apk") << "not a zip";
  EXPECT_THROW(host::PackageReader((dir / "bad.apk").string()), std::runtime_error);
  fs::remove_all(dir);
}

// Guards: the scripted shell records every call in order, for tests of the bridge.
TEST(ScriptedShell, RecordsCalls) {
  host::ScriptedShell s;
  s.answers["getGameInfo"] = "{}";
  EXPECT_EQ(s.invokeSDK(R"({"event":"getGameInfo","params":{}})"), "{}");
  s.invokeSDKOnMainThread("x");
  EXPECT_FALSE(s.readAssetsFileBytes("a").has_value());
  // Asset reads are recorded too, even when they find nothing.
  ASSERT_EQ(s.calls.size(), 3u);
  EXPECT_EQ(s.calls[1].method, "invokeSDKOnMainThread");
  EXPECT_EQ(s.calls[2].argument, "a");
}

}  // namespace
