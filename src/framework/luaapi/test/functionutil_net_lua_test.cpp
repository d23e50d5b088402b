// FunctionUtil's form and header requests against a local server, and the benchmark's start, driven from Lua on
// the client's whole export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/net/test/MiniHttpServer.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "framework/net/C_WebRequest.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"

namespace vastmoor::testing {
namespace {

using engine::nettest::MiniHttpServer;
using engine::nettest::MiniRequest;
using ::testing::HasSubstr;

class FunctionUtilNetLuaThreaded : public ToolboxTest {
 protected:
  FunctionUtilNetLuaThreaded() {
    C_WebRequest::ResetForTests();
    server.start([](const MiniRequest& r, int fd, const std::atomic<bool>&) {
      if (r.target == "/fail") {
        MiniHttpServer::send(fd, MiniHttpServer::response(500, "Internal Server Error", "broken"));
        return;
      }
      auto header = [&](const char* name) {
        auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string("<none>") : it->second;
      };
      MiniHttpServer::send(
          fd, MiniHttpServer::response(
                  200, "OK", r.method + "|" + header("Content-Type") + "|" + header("X-Custom") + "|" + r.body));
    });
    lua.setGlobal("URL", server.url("/echo"));
    lua.setGlobal("FAIL", server.url("/fail"));
  }
  ~FunctionUtilNetLuaThreaded() override {
    server.stop();
    C_WebRequest::ResetForTests();
  }
  bool runUntil(const std::string& condition) {
    return StepUntil(
        engine, [&] { return check(condition); }, Seconds(30));
  }
  MiniHttpServer server;
  LogCapture log;
};

// Guards against RequestByPost sending a trailing odd name (three strings send one field), header requests losing
// their headers or body, the put's success callback getting an argument, and failures not reaching fail (whose raising
// is logged).
TEST_F(FunctionUtilNetLuaThreaded, FormAndHeaderRequests) {
  run(R"(
    done = 0
    local function fail(e) failed = e; done = done + 1 end
    FunctionUtil.RequestByPost(URL, {"name", "a b", "odd"}, function(t) form = t; done = done + 1 end, fail)
    FunctionUtil.RequestByPostWithHead(URL, {"X-Custom", "v", "Content-Type", "text/plain"}, "posted body",
      function(t) posted = t; done = done + 1 end, fail)
    FunctionUtil.RequestByPutWithHead(URL, {"X-Custom", "p"}, "\0\1\2", function(...) putArgs = select("#", ...)
      done = done + 1 end, fail)
    FunctionUtil.RequestByPost(FAIL, {}, function() error("no success expected") end,
      function(e) refused = e; done = done + 1; error("fail handler failed") end)
  )");
  ASSERT_TRUE(runUntil("done == 4"));
  EXPECT_EQ(eval<std::string>("return form"), "POST|application/x-www-form-urlencoded|<none>|name=a+b");
  EXPECT_EQ(eval<std::string>("return posted"), "POST|text/plain|v|posted body");
  EXPECT_TRUE(check("putArgs == 0 and failed == nil"));
  EXPECT_THAT(eval<std::string>("return refused"), HasSubstr("500"));
  EXPECT_EQ(log.count("posted body"), 1u);
  EXPECT_EQ(log.count("byte[3]"), 1u);
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("fail handler failed"));
}

// Guards against PerformanceTest going anywhere but the boot object, or failing loudly without one.
TEST_F(FunctionUtilNetLuaThreaded, PerformanceTestGoesOnTheBootObject) {
  run("FunctionUtil.PerformanceTest('a.ab', 'res', 3, function(score) end)");
  EXPECT_GE(log.count("GameStart"), 1u);
  run(R"(
    boot = Engine.GameObject("GameStart")
    FunctionUtil.PerformanceTest("a.ab", "res", 3, function(score) end)
  )");
  EXPECT_TRUE(check("boot:GetComponent('PerformanceTest') ~= nil"));
}

}  // namespace
}  // namespace vastmoor::testing
