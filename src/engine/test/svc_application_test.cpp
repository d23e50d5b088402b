#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/Application.h"

namespace {

using engine::Application;
using engine::RuntimePlatform;

using coretest::QuietLog;

// Sets an environment variable for one scope and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Guards: the platform numbers the scripts compare against and the command-line names.
TEST(SvcApplication, PlatformNamesAndNumbers) {
  struct Case {
    const char* name;
    int number;
    bool editor, mobile;
  };
  const Case cases[] = {
      {"linux", 13, false, false},         {"android", 11, false, true},       {"ios", 8, false, true},
      {"windows-player", 2, false, false}, {"windows-editor", 7, true, false}, {"macos-editor", 0, true, false},
      {"webgl", 17, false, false},
  };
  for (const auto& c : cases) {
    auto platform = engine::parsePlatform(c.name);
    ASSERT_TRUE(platform) << c.name;
    EXPECT_EQ(static_cast<int>(*platform), c.number) << c.name;
    EXPECT_STREQ(engine::platformName(*platform), c.name);
    EXPECT_EQ(engine::isEditor(*platform), c.editor) << c.name;
    EXPECT_EQ(engine::isMobile(*platform), c.mobile) << c.name;
  }
  for (const char* bad : {"", "Linux", "macos-player", "win", "linux "})
    EXPECT_FALSE(engine::parsePlatform(bad)) << bad;
  Application::reset();
  EXPECT_EQ(Application::instance().platform(), RuntimePlatform::LinuxPlayer);
}

// Guards: reading the processor speed and memory size from kernel texts of any shape.
TEST(SvcApplication, KernelTextParsing) {
  struct Case {
    const char* text;
    int mhz, mb;
  };
  const Case cases[] = {
      {"processor\t: 0\ncpu MHz\t\t: 2399.998\nMemTotal:       16303300 kB\n", 2399, 15921},
      {"processor : 0\nBogoMIPS : 50.00\n", 0, 0},  // Arm cpuinfo: no speed
      {"cpu MHzz : 100\nMemTotalX: 2048 kB\n", 0, 0},
      {"cpu MHz : abc\nMemTotal: -5 kB\n", 0, 0},
      {"cpu MHz : 99999999999999999999\nMemTotal: 99999999999999999999999 kB\n", 2147483647, 2097151},
      {"", 0, 0},
      {"cpu MHz:", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::cpuMHzFromCpuInfo(c.text), c.mhz) << c.text;
    EXPECT_EQ(engine::memoryMBFromMemInfo(c.text), c.mb) << c.text;
  }
}

// Guards: the device facts this headless device reports are present and plausible.
TEST(SvcApplication, SystemFacts) {
  Application::reset();
  const auto& info = Application::instance().systemInfo();
  EXPECT_TRUE(info.supportsInstancing);
  EXPECT_EQ(info.graphicsDeviceName, "Vastmoor Headless");
  EXPECT_GE(info.processorCount, 1);
  EXPECT_GT(info.systemMemorySize, 0);
  EXPECT_FALSE(info.deviceName.empty());
  EXPECT_FALSE(info.deviceModel.empty());
  EXPECT_FALSE(info.deviceUniqueIdentifier.empty());
  EXPECT_FALSE(info.operatingSystem.empty());
}

// Guards: the persistent folder follows XDG_DATA_HOME, then HOME; streaming assets follow the data folder.
TEST(SvcApplication, Folders) {
  {
    EnvGuard xdg("XDG_DATA_HOME", "/tmp/xdg-here");
    Application::reset();
    EXPECT_EQ(Application::instance().persistentDataPath(), "/tmp/xdg-here/vastmoor");
  }
  {
    EnvGuard xdg("XDG_DATA_HOME", nullptr);
    EnvGuard home("HOME", "/home/someone");
    Application::reset();
    EXPECT_EQ(Application::instance().persistentDataPath(), "/home/someone/.local/share/vastmoor");
  }
  auto& app = Application::instance();
  app.setDataPath("/data/a");
  EXPECT_EQ(app.streamingAssetsPath(), "/data/a");
  app.setDataPath("/data/b");
  EXPECT_EQ(app.streamingAssetsPath(), "/data/b");
  app.setStreamingAssetsPath("/sa");
  app.setDataPath("/data/c");
  EXPECT_EQ(app.streamingAssetsPath(), "/sa");
  EXPECT_EQ(app.dataPath(), "/data/c");
  EXPECT_FALSE(app.workingFolder().empty());
  Application::reset();
}

// Guards: one refusing wantsToQuit handler stops the quit; quitting fires once when it goes ahead.
TEST(SvcApplication, QuitHandlersMayRefuse) {
  Application::reset();
  auto& app = Application::instance();
  int asked = 0, quitting = 0;
  bool allow = false;
  app.addWantsToQuit([&] {
    ++asked;
    return true;
  });
  app.addWantsToQuit([&] {
    ++asked;
    return allow;
  });
  app.onQuitting([&] { ++quitting; });

  EXPECT_FALSE(app.quit(3));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(app.quitRequested());
  EXPECT_EQ(quitting, 0);

  allow = true;
  EXPECT_TRUE(app.quit(3));
  EXPECT_TRUE(app.quitRequested());
  EXPECT_EQ(app.exitCode(), 3);
  EXPECT_TRUE(app.quit());
  EXPECT_EQ(quitting, 1);
  EXPECT_EQ(app.exitCode(), 3);

  // A handler that asks to quit again while asked neither recurses nor decides.
  Application::reset();
  auto& again = Application::instance();
  int calls = 0;
  again.addWantsToQuit([&] {
    ++calls;
    EXPECT_FALSE(again.quit());
    return true;
  });
  EXPECT_TRUE(again.quit());
  EXPECT_EQ(calls, 1);

  Application::reset();
  auto& fresh = Application::instance();
  int id = fresh.addWantsToQuit([] { return false; });
  fresh.removeWantsToQuit(id);
  EXPECT_TRUE(fresh.quit());
  Application::reset();
}

// Guards: focus handlers hear changes only, and one may remove itself while being called.
TEST(SvcApplication, FocusChangesOnly) {
  Application::reset();
  auto& app = Application::instance();
  std::vector<bool> heard;
  int self = 0;
  self = app.onFocusChanged([&](bool f) {
    heard.push_back(f);
    app.removeFocusHandler(self);
  });
  std::vector<bool> all;
  app.onFocusChanged([&](bool f) { all.push_back(f); });
  app.setFocus(true);  // already focused
  app.setFocus(false);
  app.setFocus(false);
  app.setFocus(true);
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_EQ(all, (std::vector<bool>{false, true}));
  EXPECT_TRUE(app.isFocused());
  Application::reset();
}

// Guards: a screen size below one pixel is refused with an error line; the clipboard keeps bytes.
TEST(SvcApplication, ScreenAndClipboard) {
  QuietLog log;
  Application::reset();
  auto& app = Application::instance();
  EXPECT_EQ(app.screenWidth(), 1920);
  EXPECT_EQ(app.screenHeight(), 1080);
  EXPECT_TRUE(app.setScreenSize(1280, 720));
  EXPECT_FALSE(app.setScreenSize(0, 720));
  EXPECT_FALSE(app.setScreenSize(640, -1));
  EXPECT_EQ(app.screenWidth(), 1280);
  EXPECT_EQ(app.screenHeight(), 720);
  EXPECT_EQ(log.lines.size(), 2u);
  std::string text("a\0b \xE2\x9C\x93", 7);
  app.setSystemCopyBuffer(text);
  EXPECT_EQ(app.systemCopyBuffer(), text);
  EXPECT_EQ(app.sleepTimeout(), Application::kSystemSetting);
  app.setSleepTimeout(Application::kNeverSleep);
  EXPECT_EQ(app.sleepTimeout(), -1);
  Application::reset();
}

// Guards: GUIDs in another layout, without their version and variant bits, or repeating.
TEST(SvcApplication, GuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string g = engine::newGuid();
    ASSERT_EQ(g.size(), 36u) << g;
    for (size_t k = 0; k < g.size(); ++k) {
      bool dash = k == 8 || k == 13 || k == 18 || k == 23;
      EXPECT_TRUE(dash ? g[k] == '-' : std::string_view("0123456789abcdef").find(g[k]) != std::string_view::npos) << g;
    }
    EXPECT_EQ(g[14], '4') << g;
    EXPECT_NE(std::string_view("89ab").find(g[19]), std::string_view::npos) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// Guards: a bone-weight count skinning cannot use being taken.
TEST(SvcApplication, SkinWeights) {
  Application::reset();
  auto& app = Application::instance();
  EXPECT_EQ(app.skinWeights(), 4);
  struct Case {
    int count;
    bool taken;
    int after;
  } cases[] = {{1, true, 1}, {3, false, 1}, {2, true, 2}, {0, false, 2}, {-4, false, 2}, {4, true, 4}, {8, false, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(app.setSkinWeights(c.count), c.taken) << c.count;
    EXPECT_EQ(app.skinWeights(), c.after) << c.count;
  }
  Application::reset();
}

}  // namespace
