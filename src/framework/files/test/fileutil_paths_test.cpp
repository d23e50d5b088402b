// FileUtil's search folders: the platform table, the update folders, the merged order,
// the replacing setters, the dumps, the name map and the memory report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Application.h"
#include "framework/diag/GamePlayerPrefs.h"
#include "framework/files/FileUtil.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/TempPrefs.h"
#include "host/ScriptedShell.h"

namespace fs = std::filesystem;
using engine::RuntimePlatform;
using vastmoor::FileUtil;
using vastmoor::GamePlayerPrefs;
using Paths = std::vector<std::string>;

namespace {

struct FileUtilPaths : ::testing::Test {
  vastmoor::testing::TempPrefs prefs;
  std::shared_ptr<host::ScriptedShell> shell = std::make_shared<host::ScriptedShell>();
  fs::path root = prefs.dir;
  std::string W = (root / "persist").string();
  std::string D = (root / "data").string();
  std::string SA = (root / "sa").string();
  std::string C = fs::current_path().string();

  FileUtilPaths() {
    engine::Application::reset();
    auto& app = engine::Application::instance();
    app.setPersistentDataPath(W);
    app.setDataPath(D);
    app.setStreamingAssetsPath(SA);
    shell->answers["getGameInfo"] = R"({"installVersion": 7, "abOffset": 0})";
    host::setShell(shell);
    vastmoor::SDKInterface::Instance().ResetForTests();
    FileUtil::Instance().ResetForTests();
  }
  ~FileUtilPaths() override {
    fs::current_path(C);
    host::setShell(nullptr);
    FileUtil::Instance().ResetForTests();
    vastmoor::SDKInterface::Instance().ResetForTests();
    engine::Application::reset();
  }

  // The start sequence's two steps on the given platform.
  FileUtil& start(RuntimePlatform platform) {
    engine::Application::instance().setPlatform(platform);
    vastmoor::SDKInterface::Instance().Init();
    FileUtil::Instance().Init();
    return FileUtil::Instance();
  }
};

// Guards the update folders and the merged order for each version track and branch.
TEST_F(FileUtilPaths, MergedOrderPerTrackAndBranch) {
  struct Case {
    int mainVersion;
    std::map<std::string, int> prefs;
    Paths (*expected)(const std::string& w, const std::string& sa);
  };
  const Case cases[] = {
      // Expansion track: W gains /EVer and the install version is the E version (0).
      {1,
       {{"BranchE", 0}, {"Branch", 3}},
       [](const std::string& w, const std::string& sa) {
         const std::string e = w + "/EVer";
         return Paths{e + "/new_version_0/src/",
                      e + "/new_version_0/res/",
                      e + "/install_version_0/src/",
                      sa + "/src/",
                      e + "/install_version_0/res/",
                      sa + "/",
                      sa + "/res/"};
       }},
      {0,
       {{"Branch", 3}, {"BranchE", 0}},
       [](const std::string&, const std::string& sa) {
         return Paths{sa + "/src/", sa + "/", sa + "/res/"};
       }},
      {0,
       {{"Branch", 1}},
       [](const std::string& w, const std::string& sa) {
         return Paths{w + "/new_version_7/branch_1/src/", w + "/new_version_7/branch_1/res/", sa + "/src/", sa + "/",
                      sa + "/res/"};
       }},
      {0,
       {{"Branch", 2}},
       [](const std::string& w, const std::string& sa) {
         return Paths{w + "/new_version_7/branch_2/src/", w + "/new_version_7/branch_2/res/", sa + "/src/", sa + "/",
                      sa + "/res/"};
       }},
      {0,
       {},
       [](const std::string& w, const std::string& sa) {
         return Paths{w + "/new_version_7/src/", w + "/new_version_7/res/", sa + "/src/", sa + "/", sa + "/res/"};
       }},
  };
  for (const auto& c : cases) {
    GamePlayerPrefs::DeleteAll();
    GamePlayerPrefs::SetInt("MainVersion", c.mainVersion);
    for (const auto& [k, v] : c.prefs) GamePlayerPrefs::SetInt(k, v);
    vastmoor::SDKInterface::Instance().ResetForTests();
    FileUtil::Instance().ResetForTests();
    vastmoor::testing::LogCapture cap;
    FileUtil& fu = start(RuntimePlatform::Android);
    EXPECT_EQ(fu.searchPathList(), c.expected(W, SA)) << "MainVersion " << c.mainVersion;
    EXPECT_TRUE(cap.has("MainVersion=" + std::to_string(c.mainVersion)));
    EXPECT_TRUE(cap.has("WritablePath = " + fu.GetWritablePath()));
  }
}

// Guards the platform table: each platform's Lua and resource folders go last, with the
// development folder only on editor and desktop layouts.
TEST_F(FileUtilPaths, PlatformFolders) {
  struct Case {
    RuntimePlatform platform;
    std::string lua, res, dev;
  };
  const Case cases[] = {
      {RuntimePlatform::OSXEditor, D + "/Game/Src/Lua/", C + "/Platform_ab/Mac/AssetBundles/", D + "/Game/Res/"},
      {RuntimePlatform::WindowsEditor, D + "/Game/Src/Lua/", C + "/Platform_ab/Win/AssetBundles/", D + "/Game/Res/"},
      {RuntimePlatform::WindowsPlayer, C + "/Assets/Game/Src/Lua/", C + "/Platform_ab/Win/AssetBundles/",
       C + "/Assets/Game/Res/"},
      {RuntimePlatform::IPhonePlayer, SA + "/src/", SA + "/res/", ""},
      {RuntimePlatform::Android, SA + "/src/", SA + "/res/", ""},
      {RuntimePlatform::LinuxPlayer, SA + "/src/", SA + "/res/", ""},
      {RuntimePlatform::WebGLPlayer, "", "", ""},
      {RuntimePlatform::OSXPlayer, "", "", ""},
  };
  for (const auto& c : cases) {
    FileUtil::Instance().ResetForTests();
    vastmoor::testing::LogCapture cap;
    FileUtil& fu = start(c.platform);
    const char* name = engine::platformName(c.platform);
    EXPECT_EQ(fu.luaPath().back(), c.lua) << name;
    EXPECT_EQ(fu.resPath().back(), c.res) << name;
    EXPECT_EQ(fu.GetDevResPath(), c.dev) << name;
    EXPECT_EQ(cap.has("webglplayer,streamingassets" + SA), c.platform == RuntimePlatform::WebGLPlayer) << name;
  }
}

// Guards the start-up question: only "0" and "" mean scrambled sources; the envelope is exact.
TEST_F(FileUtilPaths, NeedDecryptLuaAnswer) {
  const std::pair<const char*, bool> cases[] = {{"0", true}, {"", true}, {"1", false}, {"00", false}};
  for (const auto& [answer, scrambled] : cases) {
    shell->answers["needDecryptLua"] = answer;
    shell->calls.clear();
    FileUtil::Instance().ResetForTests();
    vastmoor::testing::LogCapture cap;
    FileUtil& fu = start(RuntimePlatform::LinuxPlayer);
    EXPECT_EQ(fu.androidDecryptLua(), scrambled) << answer;
    EXPECT_TRUE(cap.has(std::string("_androidDecryptLua----->") + (scrambled ? "True" : "False") + ", val=" + answer));
    ASSERT_FALSE(cap.lines.empty());
    EXPECT_EQ(cap.lines[0].second.rfind("_androidDecryptLua", 0), 0u) << "asked first";
    auto sent = nlohmann::json::parse(shell->calls.back().argument);
    EXPECT_EQ(sent, nlohmann::json::parse(R"({"event":"needDecryptLua","params":{}})"));
  }
}

// Guards a second Init: folders are added again, the expansion suffix is appended twice, and
// the merged list repeats the update folders but no other folder.
TEST_F(FileUtilPaths, SecondInitAppends) {
  GamePlayerPrefs::SetInt("MainVersion", 1);
  FileUtil& fu = start(RuntimePlatform::Android);
  const Paths lua = fu.luaPath();
  fu.Init();
  EXPECT_EQ(fu.GetWritablePath(), W + "/EVer/EVer");
  ASSERT_EQ(fu.luaPath().size(), 2 * lua.size());
  EXPECT_EQ(Paths(fu.luaPath().begin(), fu.luaPath().begin() + 3), lua);
  EXPECT_EQ(fu.luaPath()[3], W + "/EVer/EVer/new_version_0/src/");
  EXPECT_EQ(fu.luaPath().back(), SA + "/src/");

  GamePlayerPrefs::SetInt("MainVersion", 0);
  vastmoor::SDKInterface::Instance().ResetForTests();
  fu.ResetForTests();
  start(RuntimePlatform::Android);
  fu.Init();
  const std::string up = W + "/new_version_7";
  EXPECT_EQ(fu.searchPathList(),
            (Paths{up + "/src/", up + "/src/", up + "/res/", up + "/res/", SA + "/src/", SA + "/", SA + "/res/"}));
}

// Guards the setters: the platform folder stays last unless the list holds it, repeats go,
// and the merged list follows.
TEST_F(FileUtilPaths, SetSearchPathKeepsPlatformFolder) {
  struct Case {
    Paths given, lua;
  };
  const Case cases[] = {
      {{"/a/", "/b/"}, {"/a/", "/b/", SA + "/src/"}},
      {{"/a/", SA + "/src/", "/b/", "/a/"}, {"/a/", SA + "/src/", "/b/"}},
      {{}, {SA + "/src/"}},
  };
  for (const auto& c : cases) {
    FileUtil::Instance().ResetForTests();
    FileUtil& fu = start(RuntimePlatform::LinuxPlayer);
    fu.SetLuaSearchPath(c.given);
    EXPECT_EQ(fu.luaPath(), c.lua);
  }
  FileUtil& fu = FileUtil::Instance();
  fu.SetResSearchPath({"/new_version_x/", "/r/", SA + "/src/"});
  EXPECT_EQ(fu.resPath(), (Paths{"/new_version_x/", "/r/", SA + "/src/", SA + "/res/"}));
  EXPECT_EQ(fu.searchPathList(), (Paths{"/new_version_x/", SA + "/src/", "/r/", SA + "/res/"}));

  // Before any Init there is no platform folder to keep.
  fu.ResetForTests();
  fu.SetLuaSearchPath({"/x/"});
  EXPECT_EQ(fu.luaPath(), Paths{"/x/"});
}

// Guards the dumps: exact lines in order, to the engine log and to the server log hook.
TEST_F(FileUtilPaths, DumpsReachLogAndServerHook) {
  FileUtil& fu = FileUtil::Instance();
  Paths sent;
  FileUtil::ServerLogSink = [&sent](const std::string& line) { sent.push_back(line); };
  vastmoor::testing::LogCapture cap;
  fu.SetLuaSearchPath({"/l/"});
  FileUtil::_cachePath = {{"m", "/l/m.lua"}, {"ui.ab", "/r/ui.ab"}};
  fu.DumpAllCachePath();
  const Paths want = {"Dump SearchPath-----------------", "/l/", "Dump SearchPath-----------------END", "m:/l/m.lua",
                      "ui.ab:/r/ui.ab"};
  EXPECT_EQ(cap.texts(), want);
  EXPECT_EQ(sent, want);
  for (const auto& [type, line] : cap.lines) EXPECT_EQ(type, engine::LogType::Log) << line;
}

// Guards the name map: first occurrence wins, entries without ":" are skipped, non-ASCII
// bytes decode as "?", and a majia-signed map is deciphered.
TEST_F(FileUtilPaths, MappingFileFirstWins) {
  fs::create_directories(fs::path(SA) / "cfg");
  const vastmoor::Bytes plain = vastmoor::toBytes("a:1,b:2,a:3,junk,,c:x:y,d:\xC3\xA9");
  FileUtil::majiaSign = vastmoor::toBytes("MJ");
  FileUtil::majiaKey = vastmoor::toBytes("majia-key");
  const vastmoor::Bytes body = vastmoor::XXTEA::Encrypt(plain, *FileUtil::majiaKey);
  std::ofstream out(fs::path(SA) / "cfg" / "map.txt", std::ios::binary);
  out << "MJ" << std::string(body.begin(), body.end());
  out.close();
  FileUtil& fu = FileUtil::Instance();
  fu.InitMappingFile();  // the shell interface names no map
  EXPECT_TRUE(FileUtil::_mappingDic.empty());
  fu.ReadMappingFile("cfg/map.txt");
  const std::map<std::string, std::string> want = {{"a", "1"}, {"b", "2"}, {"c", "x:y"}, {"d", "??"}};
  EXPECT_EQ(FileUtil::_mappingDic, want);
  EXPECT_THROW(fu.ReadMappingFile("cfg/none.txt"), std::runtime_error);
}

// Guards the memory report: written to the working folder, replacing an earlier file.
TEST_F(FileUtilPaths, SaveToPathReplaces) {
  fs::current_path(root);
  FileUtil& fu = FileUtil::Instance();
  fu.SaveToPath("a much longer first report");
  fu.SaveToPath("second");
  std::ifstream in(root / "memoryreport.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "second");
  EXPECT_EQ(fu.FullPathForFilename(), "");
  fu.SetCDNPath("https://cdn.example/x/");
  EXPECT_EQ(fu.cdnPath(), "https://cdn.example/x/");
}

}  // namespace
