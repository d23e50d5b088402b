// C_WebRequest as the scripts see it, against nginx and the own server on loopback.
#include <gmock/gmock.h>

#include <filesystem>

#include "engine/net/Curl.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/net/test/webrequest_test_support.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace vastmoor::webtest {
namespace {

using ::testing::HasSubstr;

// Adds a Lua state with the engine and helper functions to the web fixture. Scripts start requests
// and their callbacks store results in Lua globals; the test steps frames with runUntil() and then
// reads the globals through str().
class WebRequestLuaThreaded : public WebRequestFixture {
 protected:
  void SetUp() override {
    // The logger is set outside the fixture and captures this, so TearDown has to remove it before
    // luaErrors is destroyed.
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    OpenEngineLuaApi(lua);
    OpenWebRequestLuaApi(lua);
    lua.setGlobal("DATA", peers->nginx.url("/data.bin"));
    lua.setGlobal("ECHO", peers->mini.url("/echo"));
    // The slash at the end lets a script append a subfolder, as FOLDER .. "found/" does below.
    lua.setGlobal("FOLDER", dir.path() + "/");
  }
  void TearDown() override { luabind::setErrorLogger(nullptr); }

  // Evaluates the Lua condition again on each check. An evaluation without a boolean result counts
  // as not yet true.
  bool runUntil(const std::string& condition) {
    return stepUntil([&] { return lua.eval<bool>("return " + condition).value_or(false); });
  }
  // Gives "<nil>" when the expression yields no string. Callers wrap numbers and booleans in
  // tostring(), so an unset global then reads "nil" instead.
  std::string str(const std::string& expr) { return lua.eval<std::string>("return " + expr).value_or("<nil>"); }

  engine::nettest::TempDir dir;
  luabind::State lua;
  std::vector<std::string> luaErrors;
};

// Guards: the script forms reach the helper both ways and hand text, bytes and progress back as Lua values.
TEST_F(WebRequestLuaThreaded, ScriptsRunTheKinds) {
  // Starts eight requests before any frame is stepped. Each one raises done once, on success or
  // failure, and the results are globals so that the test can read them. The calls use both
  // C_WebRequest.Name(...) and C_WebRequest.Instance:Name(...).
  lua.run(R"(
    done = 0
    local function fail(e) failed = e; done = done + 1 end
    C_WebRequest.Get(DATA, function(t) got = #t; done = done + 1 end, fail)
    C_WebRequest.Instance:GetBytes(DATA, function(b) bytes = #b; done = done + 1 end, fail)
    C_WebRequest.PostWithHead(ECHO, {"X-Custom", "v", "Content-Type", "text/plain"}, "body",
                              function(t) posted = t; done = done + 1 end, fail)
    local form = Engine.WWWForm()
    form:AddField("k", "v w")
    C_WebRequest.Post(ECHO, form, function(t) formed = t; done = done + 1 end, fail)
    C_WebRequest.PutWithHead(ECHO, {}, "\0\1", function() put = true; done = done + 1 end, fail)
    C_WebRequest.UploadByPut(ECHO, "x", function(ok) uploaded = ok; done = done + 1 end)
    C_WebRequest.GetAssetBundle(ECHO .. "/none", function(b) bundle = tostring(b); done = done + 1 end)
    C_WebRequest.DownloadFile(DATA, FOLDER, function(a, b) last = a; total = b end, fail,
                              function(u) completed = u; done = done + 1 end, true)
  )",
          "=test");
  ASSERT_TRUE(runUntil("done == 8")) << str("failed");
  // Failures count towards done as well, so reaching 8 does not yet mean success.
  EXPECT_EQ(str("failed"), "<nil>");
  EXPECT_EQ(str("tostring(got)"), std::to_string(peers->data.size()));
  EXPECT_EQ(str("tostring(bytes)"), std::to_string(peers->data.size()));
  EXPECT_EQ(str("posted"), "POST|text/plain|v|body");
  EXPECT_EQ(str("formed"), "POST|application/x-www-form-urlencoded|<none>|k=v+w");
  EXPECT_EQ(str("tostring(put)"), "true");
  EXPECT_EQ(str("tostring(uploaded)"), "true");
  // ECHO .. "/none" is a 404, which hands the callback nil. An uncalled callback would leave the
  // same text, but then done would not have reached 8.
  EXPECT_EQ(str("bundle"), "nil");
  EXPECT_EQ(str("completed"), peers->nginx.url("/data.bin"));
  // The last progress report must have the received size equal to the total.
  EXPECT_EQ(str("tostring(last == total)"), "true");
  EXPECT_EQ(readFile(dir.file("data.bin")), peers->data);
  EXPECT_TRUE(luaErrors.empty());
}

// Guards: scripts reach local addresses through the helper like HTTP ones, and a final redirect reaches the script's
// error callback (which may raise) instead of its complete callback.
TEST_F(WebRequestLuaThreaded, LocalAddressesAndFinalRedirectsFromScripts) {
  // Made before the download, so that the folder exists and the missing file at the end is due to
  // the redirect.
  std::filesystem::create_directory(dir.file("found"));
  lua.setGlobal("LOCAL", peers->fileUrl("data.bin"));
  lua.setGlobal("MISSING", peers->root.file("missing.bin"));
  // The server answers this path with 302 but no Location, so there is nothing to follow and the
  // redirect is the final answer.
  lua.setGlobal("FOUND", peers->mini.url("/found/data.bin"));
  // The redirect's error callback raises after it has stored its text and counted itself, so the
  // raised error does not hold up the wait.
  lua.run(R"(
    done = 0
    local function fail(e) failed = e; done = done + 1 end
    C_WebRequest.Get(LOCAL, function(t) got = #t; done = done + 1 end, fail)
    C_WebRequest.Instance:GetBytes(MISSING, nil, function(e) missingError = e; done = done + 1 end)
    C_WebRequest.DownloadFile(LOCAL, FOLDER, function(a, b) last = a; total = b end, fail,
                              function(u) completed = u; done = done + 1 end, true)
    C_WebRequest.DownloadFile(FOUND, FOLDER .. "found/", nil,
                              function(e) foundError = e; done = done + 1; error("raised in the error callback") end,
                              function() foundCompleted = true end, true)
  )",
          "=test");
  ASSERT_TRUE(runUntil("done == 4")) << str("failed");
  // The missing file and the redirect have their own error callbacks; this one belongs to the two
  // local reads that must succeed.
  EXPECT_EQ(str("failed"), "<nil>");
  EXPECT_EQ(str("tostring(got)"), std::to_string(peers->data.size()));
  EXPECT_EQ(str("missingError"), "Cannot read " + peers->root.file("missing.bin") + ": No such file or directory");
  EXPECT_EQ(str("completed"), peers->fileUrl("data.bin"));
  EXPECT_EQ(str("tostring(last == total)"), "true");
  EXPECT_EQ(readFile(dir.file("data.bin")), peers->data);
  EXPECT_EQ(str("foundError"), "HTTP/1.1 302 Found");
  EXPECT_EQ(str("tostring(foundCompleted)"), "nil");
  // The 302 has a body, which must not end up as the downloaded file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("found/data.bin")));
  // The one logged error is the deliberate raise; the request failures themselves go to callbacks,
  // not to this logger.
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("raised in the error callback"));
}

// Guards against a missing libcurl crashing the scripts' requests or leaving their callbacks uncalled instead of
// handing each error callback the reason, while local addresses still answer.
TEST_F(WebRequestLuaThreaded, WithoutLibcurlErrorCallbacksGetTheReason) {
  // The destructor puts the default library list back even when an ASSERT leaves the test early;
  // otherwise later tests would run without libcurl too.
  struct NoCurl {
    NoCurl() { engine::netdetail::useCurlFiles({"libvastmoor-absent-curl.so.4"}); }
    ~NoCurl() { engine::netdetail::useCurlFiles({}); }
  } noCurl;
  lua.setGlobal("LOCAL", peers->fileUrl("data.bin"));
  // The error callback of the LOCAL request sets failed without raising done, so its failure ends
  // in a timeout that prints the reason.
  lua.run(R"(
    done = 0
    C_WebRequest.Get(DATA, nil, function(e) getError = e; done = done + 1; error("raised in the error callback") end)
    C_WebRequest.Instance:GetBytes(LOCAL, function(b) got = #b; done = done + 1 end, function(e) failed = e end)
    C_WebRequest.DownloadFile(DATA, FOLDER, nil, function(e) downloadError = e; done = done + 1 end,
                              function() completed = true end, true)
  )",
          "=test");
  ASSERT_TRUE(runUntil("done == 3")) << str("failed");
  // What follows the last colon is left open, so the checks compare just the beginning.
  const std::string why = "libcurl is not available: libvastmoor-absent-curl.so.4: ";
  EXPECT_THAT(str("getError"), ::testing::StartsWith(why));
  EXPECT_THAT(str("downloadError"), ::testing::StartsWith(why));
  EXPECT_EQ(str("tostring(got)"), std::to_string(peers->data.size()));
  EXPECT_EQ(str("tostring(completed)"), "nil");
  EXPECT_FALSE(std::filesystem::exists(dir.file("data.bin")));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("raised in the error callback"));
}

// Guards: a Lua error inside a callback is logged and the helper goes on with the next request.
TEST_F(WebRequestLuaThreaded, CallbackErrorIsContained) {
  // The second request proves that the helper still works after the raise: after is set by its
  // callback alone.
  lua.run(R"(
    C_WebRequest.Get(DATA, function() error("boom") end, nil)
    C_WebRequest.Get(DATA, function(t) after = #t end, nil)
  )",
          "=test");
  ASSERT_TRUE(runUntil("after ~= nil"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("boom"));
}

// Guards: a bad argument raises a Lua error naming the function instead of starting a request.
TEST_F(WebRequestLuaThreaded, BadArgumentsRaise) {
  try {
    // 5 stands where the success callback belongs. The error must come out of run() itself,
    // without any frame being stepped.
    lua.run("C_WebRequest.Get(DATA, 5)", "=test");
    FAIL() << "no error";
  } catch (const luabind::Error& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("Get"));
  }
}

}  // namespace
}  // namespace vastmoor::webtest
