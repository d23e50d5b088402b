// openWeb with a fake xdg-open first on PATH that writes down how it was called. The reaper of
// the browser process is a thread, hence Threaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "host/DesktopShell.h"
#include "host/OpenWeb.h"

namespace {

namespace fs = std::filesystem;

class OpenWebThreaded : public ::testing::Test {
 protected:
  OpenWebThreaded() {
    dir = fs::temp_directory_path() / ("vm_openweb_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    out = dir / "calls.txt";
    {
      std::ofstream s(dir / "xdg-open");
      // One line per argument, then a terminator, so that a split or joined URL shows.
      s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out.string()
        << "'; done\nprintf 'END %s\\n' \"$#\" >> '" << out.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    engine::Log::setSink([this](engine::LogType, std::string_view l) { log.emplace_back(l); });
  }
  ~OpenWebThreaded() override {
    engine::Log::resetSink();
    ::setenv("PATH", oldPath.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The fake's record once it has written its last line (bounded only against a hang).
  std::string calls(int ends) {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(out);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string text = ss.str();
      size_t n = 0;
      for (size_t at = 0; (at = text.find("END ", at)) != std::string::npos; ++at) ++n;
      if (n >= static_cast<size_t>(ends)) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "<timed out>";
  }

  fs::path dir, out;
  std::string oldPath;
  std::vector<std::string> log;
};

// Guards: a URL handed to a shell (its metacharacters run) or split into several arguments.
TEST_F(OpenWebThreaded, WebUrlsGoAsOneArgument) {
  const std::string tricky = "https://example.com/a b?x=1&y=$(touch " + (dir / "pwned").string() + ");`id`|'\"";
  EXPECT_TRUE(host::OpenWeb("http://example.com/"));
  EXPECT_EQ(calls(1), "http://example.com/\nEND 1\n");
  EXPECT_TRUE(host::OpenWeb(tricky));
  EXPECT_EQ(calls(2), "http://example.com/\nEND 1\n" + tricky + "\nEND 1\n");
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// Guards: other schemes (files, scripts, options) reaching the browser launcher.
TEST_F(OpenWebThreaded, OtherUrlsAreRefusedWithALogLine) {
  for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "-h", "http://", "ftp://x.y/",
                          "https://x.y/\nfile:///etc/passwd", "httpx://a", "www.example.com"}) {
    log.clear();
    EXPECT_FALSE(host::OpenWeb(bad)) << bad;
    ASSERT_EQ(log.size(), 1u) << bad;
    EXPECT_EQ(log[0].rfind("openWeb: refused", 0), 0u) << log[0];
  }
  EXPECT_TRUE(host::IsWebUrl("HTTPS://Example.com"));
  EXPECT_FALSE(fs::exists(out));
}

// Guards: the desktop shell ignoring "openWeb", or opening a URL it should refuse.
TEST_F(OpenWebThreaded, DesktopShellOpensOnlyWebUrls) {
  host::DesktopShell shell({}, {});
  EXPECT_EQ(shell.invokeSDK(R"({"event":"openWeb","params":{"url":"file:///etc/passwd"}})"), "");
  EXPECT_EQ(shell.invokeSDK(R"({"event":"openWeb","params":{}})"), "");
  EXPECT_EQ(shell.invokeSDK(R"({"event":"openWeb","params":{"url":"https://example.com/x"}})"), "");
  EXPECT_EQ(calls(1), "https://example.com/x\nEND 1\n");
}

}  // namespace
