#include <gtest/gtest.h>

#include "framework/diag/GamePlayerPrefs.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/TempPrefs.h"
#include "host/ScriptedShell.h"

using vastmoor::GamePlayerPrefs;
using vastmoor::SDKInterface;

namespace {

struct SdkFixture : ::testing::Test {
  vastmoor::testing::TempPrefs prefs;
  std::shared_ptr<host::ScriptedShell> shell = std::make_shared<host::ScriptedShell>();
  SdkFixture() {
    host::setShell(shell);
    SDKInterface::Instance().ResetForTests();
  }
  ~SdkFixture() override {
    host::setShell(nullptr);
    SDKInterface::Instance().ResetForTests();
  }
};

// Guards: the start-up query sends the exact envelope and reads numbers and numeric strings.
TEST_F(SdkFixture, InitReadsGameInfo) {
  shell->answers["getGameInfo"] = R"({"installVersion":"12","abOffset":0})";
  SDKInterface::Instance().Init();
  ASSERT_EQ(shell->calls.size(), 1u);
  EXPECT_EQ(shell->calls[0].argument, R"({"event":"getGameInfo","params":{}})");
  EXPECT_EQ(SDKInterface::Instance().GetInstallVersion(), 12);
  EXPECT_EQ(SDKInterface::Instance().assetBundleOffset(), 0);
  EXPECT_EQ(GamePlayerPrefs::GetInt("InstallVersion", -1), 12);
  EXPECT_EQ(SDKInterface::Instance().GetInstallCurVersion(), 1);
}

// Guards: on the expansion track the install version is the E version, which is 0.
TEST_F(SdkFixture, ExpansionTrackUsesEVersion) {
  GamePlayerPrefs::SetInt("MainVersion", 1);
  shell->answers["getGameInfo"] = R"({"installVersion":7,"abOffset":3})";
  SDKInterface::Instance().Init();
  EXPECT_EQ(SDKInterface::Instance().GetInstallVersion(), 0);
  EXPECT_EQ(SDKInterface::Instance().GetEVer(), 0);
  EXPECT_EQ(SDKInterface::Instance().assetBundleOffset(), 3);
}

// Guards: a bad answer fails Init and leaves the stored install version unchanged.
TEST_F(SdkFixture, BadAnswersFailWithoutStoring) {
  GamePlayerPrefs::SetInt("InstallVersion", 5);
  for (const char* bad : {"", "[]", "not json", R"({"installVersion":7})", R"({"abOffset":0})",
                          R"({"installVersion":"x","abOffset":0})", R"({"installVersion":7,"abOffset":1.5})",
                          R"({"installVersion":7,"abOffset":"12a"})"}) {
    shell->answers["getGameInfo"] = bad;
    EXPECT_THROW(SDKInterface::Instance().Init(), std::runtime_error) << bad;
    EXPECT_EQ(GamePlayerPrefs::GetInt("InstallVersion", -1), 5) << bad;
  }
}

// Guards: events reach the one registered callback unchanged; before registration they are dropped.
TEST_F(SdkFixture, CallbackReceivesTextsUnchanged) {
  SDKInterface::Instance().OnSDKCallback("dropped");
  std::vector<std::string> got;
  SDKInterface::RegSDKCallback([&](const std::string& t) { got.push_back(t); });
  SDKInterface::Instance().OnSDKCallback("");
  SDKInterface::Instance().OnSDKCallback(R"({"event":"x"})");
  EXPECT_EQ(got, (std::vector<std::string>{"", R"({"event":"x"})"}));
}

// Guards: with no shell, calls fail loudly instead of answering nothing.
TEST(SdkNoShell, InvokeFails) {
  host::setShell(nullptr);
  EXPECT_THROW(SDKInterface::Instance().InvokeSDK("{}"), host::NoShellError);
}

}  // namespace
