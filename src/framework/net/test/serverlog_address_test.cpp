// The server log's address choice at Start: names with ".com" or ".net" go through the
// resolver, anything else is used as it comes; no connection is made.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/net/ServerLogManager.h"
#include "framework/test_support/LogCapture.h"

using vastmoor::ServerLogManager;
using Answers = std::vector<ServerLogManager::Address>;

namespace {

struct ServerLogAddress : ::testing::Test {
  ServerLogManager& log = ServerLogManager::Instance();
  std::vector<std::string> asked;
  ServerLogAddress() { reset(); }
  ~ServerLogAddress() override { log.ResetForTests(); }
  void reset() {
    log.ResetForTests();
    asked.clear();
    ServerLogManager::Resolve = [this](const std::string& host) -> Answers {
      asked.push_back(host);
      if (host == "a.example.net") return {{AF_INET6, "2001:db8::1"}, {AF_INET, "192.0.2.1"}, {AF_INET, "192.0.2.2"}};
      if (host == "v6.example.com") return {{AF_INET6, "2001:db8::6"}, {AF_INET6, "2001:db8::7"}};
      if (host == "mixed.netlog.org") return {{AF_INET, "192.0.2.9"}, {AF_INET6, "2001:db8::9"}};
      if (host == "odd.example.com") return {{AF_UNIX, "x"}, {AF_INET6, "2001:db8::8"}};
      if (host == "none.example.com") return {};
      throw std::runtime_error("no such host " + host);
    };
  }
};

// Guards the choice rule: last IPv4 wins, IPv6 only while nothing is chosen, other families
// skipped with a line, other hosts untouched and never resolved.
TEST_F(ServerLogAddress, ChoosesAddress) {
  struct Case {
    std::string host, chosen;
    bool resolved;
    std::vector<std::string> extra;
  };
  const std::vector<Case> cases = {
      {"10.0.0.5", "10.0.0.5", false, {}},
      {"logs.local", "logs.local", false, {}},
      {"a.example.net", "192.0.2.2", true, {}},
      {"v6.example.com", "2001:db8::6", true, {}},
      {"mixed.netlog.org", "192.0.2.9", true, {}},
      {"odd.example.com", "2001:db8::8", true, {"Unknown addressFamily " + std::to_string(AF_UNIX)}},
      {"none.example.com", "", true, {}},
  };
  for (const auto& c : cases) {
    reset();
    vastmoor::testing::LogCapture cap;
    log.Start(c.host, 9000);
    std::vector<std::string> want = c.extra;
    want.push_back("log server ip = " + c.chosen);
    EXPECT_EQ(cap.texts(), want) << c.host;
    EXPECT_EQ(log.host(), c.chosen) << c.host;
    EXPECT_EQ(log.port(), 9000) << c.host;
    EXPECT_TRUE(log.enabled()) << c.host;
    EXPECT_FALSE(log.hasSocket()) << c.host;
    EXPECT_EQ(asked, c.resolved ? std::vector<std::string>{c.host} : std::vector<std::string>{}) << c.host;
  }
}

// Guards failed Starts: a resolution error or a bad port raises and leaves the earlier
// address, port and flag as they were.
TEST_F(ServerLogAddress, FailedStartChangesNothing) {
  vastmoor::testing::LogCapture cap;
  log.Start("10.0.0.5", 9000);
  log.setEnabled(false);
  const std::vector<std::pair<std::string, int>> bad = {
      {"gone.example.com", 9001}, {"10.0.0.6", -1}, {"10.0.0.6", 65536}};
  for (const auto& [host, port] : bad) {
    EXPECT_ANY_THROW(log.Start(host, port)) << host << " " << port;
    EXPECT_EQ(log.host(), "10.0.0.5");
    EXPECT_EQ(log.port(), 9000);
    EXPECT_FALSE(log.enabled());
  }
}

}  // namespace
