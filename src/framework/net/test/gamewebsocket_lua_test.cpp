// GameWebSocket as the scripts see it, against the node ws peer on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/net/test/NetTestPeers.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "framework/test_support/StepUntil.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace {

using ::testing::HasSubstr;
using vastmoor::testing::Seconds;
using vastmoor::testing::StepUntil;

// SetUpTestSuite starts one peer for the whole suite, while each test gets its own engine, log
// capture and Lua state. A test may therefore end its own connections, but must leave the peer
// running.
class GameWebSocketLuaThreaded : public ::testing::Test, protected vastmoor::testing::LuaChunks {
 protected:
  // The base is built before the member lua, so at this point LuaChunks can only bind the
  // reference; the state itself does not exist yet.
  GameWebSocketLuaThreaded() : LuaChunks(lua) {}
  static void SetUpTestSuite() {
    peer = new engine::nettest::WsPeer();
    ASSERT_TRUE(peer->start()) << "the node ws peer did not start (cd tests/peers && npm ci)";
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  void SetUp() override {
    // The logger is global and not tied to one state, so errors from a second State in a test land
    // in luaErrors too.
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    vastmoor::OpenGameWebSocketLuaApi(lua);
    lua.setGlobal("URL", "ws://127.0.0.1:" + std::to_string(peer->port()) + "/");
  }
  // The logger captures this, so it has to go before the fixture's members do.
  void TearDown() override { luabind::setErrorLogger(nullptr); }

  // Runs frames until the Lua condition holds; the bound only keeps a hung peer from hanging the run.
  bool runUntil(const std::string& condition, double seconds = 30) {
    // The condition is evaluated again as frames pass, so a call inside it, such as sweep(),
    // repeats. A global not set yet counts as false.
    return StepUntil(
        engine, [&] { return lua.eval<bool>("return " + condition).value_or(false); }, Seconds(seconds));
  }
  std::string str(const std::string& expr) { return lua.eval<std::string>("return " + expr).value_or("<nil>"); }

  static inline engine::nettest::WsPeer* peer = nullptr;
  engine::Engine engine;
  vastmoor::testing::LogCapture log;
  std::vector<std::string> luaErrors;
  // Declared last and so destroyed first: whatever closing the state sets off still finds the
  // engine, log and luaErrors alive.
  luabind::State lua;
};

// Guards: a Lua error inside a callback unwinding through the client or ending the connection.
TEST_F(GameWebSocketLuaThreaded, RaisingCallbackLeavesTheConnectionWorking) {
  // The handler raises before it stores, so got holds only texts whose handler ran to its end.
  run(R"(
    got = {}
    ws = GameWebSocket.New()
    ws.openCallback = function() opened = true end
    ws.receiveCallback = function(t)
      if t == "boom" then error("handler failed on " .. t) end
      got[#got + 1] = t
    end
    ws:Connect(URL)
  )");
  ASSERT_TRUE(runUntil("opened"));
  // Echoes come back in order, so once 'after' is in got, the handler has already failed on
  // 'boom'.
  run("ws:SendString('boom'); ws:SendString('after')");
  ASSERT_TRUE(runUntil("#got == 1"));
  EXPECT_EQ(str("got[1]"), "after");
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("handler failed on boom"));
  EXPECT_THAT(luaErrors[0], HasSubstr("stack traceback"));
  EXPECT_EQ(lua.eval<bool>("return ws.webSocket.readyState == Engine.WebSocketState.Open"), true);
}

// Guards: callback fields that do not read back, keep an earlier handler after assignment, or lose bytes.
TEST_F(GameWebSocketLuaThreaded, FieldsReadBackAndAssignmentReplaces) {
  // Connect, the state read and the early send share one chunk with no frame between them, so the
  // socket is still connecting when "too soon" is refused.
  run(R"(
    calls = {}
    ws = GameWebSocket()
    first = function() calls[#calls + 1] = "first" end
    ws.openCallback = first
    sameBack = ws.openCallback == first
    ws.openCallback = function() calls[#calls + 1] = "second" end
    replacedBack = ws.openCallback ~= first
    ws.receiveCallback = function() end
    ws.receiveCallback = nil
    clearedBack = ws.receiveCallback == nil
    noSocket = ws.webSocket == nil
    ws.bytesCallback = function(b) bytes = b end
    ws.closeCallback = function(code, reason) closed = code .. "|" .. reason end
    ws:Connect(URL)
    state = ws.webSocket.readyState
    sameSocket = ws.webSocket == ws.webSocket
    ws:SendString("too soon")
  )");
  EXPECT_EQ(lua.eval<bool>("return sameBack and replacedBack and clearedBack and noSocket and sameSocket"), true);
  EXPECT_EQ(lua.eval<int>("return state"), 0);
  // Had the first handler survived the assignment, both would run on one open event and calls
  // would hold two entries, not one.
  ASSERT_TRUE(runUntil("#calls == 1"));
  EXPECT_EQ(str("calls[1]"), "second");
  // The doubled backslashes leave the escapes to Lua, which builds the bytes 0, 1, 255 and " raw".
  // Their echo follows that of the text, so its arrival shows that a text with no handler did no
  // harm.
  run("ws:SendString('text, with nobody listening'); ws:SendBytes('\\0\\1\\255 raw')");
  ASSERT_TRUE(runUntil("bytes ~= nil"));
  EXPECT_EQ(lua.eval<bool>("return bytes == '\\0\\1\\255 raw'"), true);
  run("ws:SendString('cmd:close 4002 done here')");
  ASSERT_TRUE(runUntil("closed ~= nil"));
  EXPECT_EQ(str("closed"), "4002|done here");
  EXPECT_EQ(lua.eval<int>("return ws.webSocket.readyState"), 3);
  // Only "too soon" was sent outside the open state, so one line is expected. The match is on the
  // line's end because a clock may stand in front.
  int refused = 0;
  for (auto& [type, line] : log.lines) refused += line.ends_with("WebSocket is not open.") ? 1 : 0;
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(luaErrors.empty());
}

// Guards: misuse from a script crashing the client instead of raising a clear Lua error.
TEST_F(GameWebSocketLuaThreaded, MisuseRaisesLuaErrors) {
  struct Case {
    std::string code;
    std::string error;
  };
  // No case gets as far as a connection: each works on a fresh object, and the one Connect call
  // fails on its argument.
  const std::vector<Case> cases = {
      {"GameWebSocket():SendString('x')", "GameWebSocket:SendString: no connection yet; call Connect first"},
      {"GameWebSocket():SendBytes('x')", "GameWebSocket:SendBytes: no connection yet; call Connect first"},
      {"GameWebSocket():Close()", "GameWebSocket:Close: no connection yet; call Connect first"},
      {"GameWebSocket():Connect({})", "bad argument #1 to 'GameWebSocket:Connect' (string expected, got table)"},
      {"GameWebSocket().openCallback = 'not a function'", "function expected"},
      {"GameWebSocket().webSocket = 7", "WebSocket expected"},
  };
  for (auto& c : cases) EXPECT_THAT(errorOf(c.code), HasSubstr(c.error)) << c.code;
}

// Guards: a GameWebSocket the script does not keep being collected while connected, its
// connection dropped without a callback; once closed it must become collectable again.
TEST_F(GameWebSocketLuaThreaded, UnkeptObjectLivesUntilItsConnectionCloses) {
  // The weak table lets the test reach the object without keeping it alive, and kept holds only
  // the inner socket. sweep() returns true so that it can lead a runUntil condition and collect on
  // each check. closeCallback appends, so a second close event would show as a repeated entry.
  run(R"(
    got = {}
    seen = setmetatable({}, {__mode = "v"})
    function unkept(address)
      local ws = GameWebSocket()
      ws.openCallback = function() opened = true end
      ws.receiveCallback = function(t) got[#got + 1] = t end
      ws.errorCallback = function(e) errors = (errors or 0) + 1 end
      ws.closeCallback = function(code, reason) closed = (closed or "") .. code .. "|" .. reason .. ";" end
      ws:Connect(address)
      return ws
    end
    seen.ws = unkept(URL)
    kept = seen.ws.webSocket
    function sweep() for _ = 1, 4 do collectgarbage() end return true end
    sweep()
  )");
  ASSERT_TRUE(runUntil("sweep() and opened"));
  run("seen.ws:SendString('still here'); sweep()");
  ASSERT_TRUE(runUntil("sweep() and #got == 1"));
  EXPECT_EQ(str("got[1]"), "still here");
  run("seen.ws:SendString('cmd:close 4001 bye'); sweep()");
  ASSERT_TRUE(runUntil("sweep() and closed ~= nil"));
  EXPECT_EQ(str("closed"), "4001|bye;");
  run("sweep()");
  // With the connection closed nothing holds the object any more, so the collector has cleared the
  // weak entry.
  EXPECT_EQ(lua.eval<bool>("return seen.ws == nil"), true);
  // The connection a script kept outlives the object and reads closed.
  EXPECT_EQ(lua.eval<int>("return kept.readyState"), 3);

  // A failed connect: both events reach the unkept object, then it goes too.
  run("closed = nil; seen.ws = unkept('ws://127.0.0.1:" + std::to_string(engine::nettest::freePort()) + "/'); sweep()");
  ASSERT_TRUE(runUntil("sweep() and closed ~= nil"));
  // 1006 is the WebSocket code for an end without a close frame; with an empty reason the handler
  // builds "1006|;".
  EXPECT_EQ(str("closed"), "1006|;");
  EXPECT_EQ(lua.eval<int>("return errors"), 1);
  run("sweep()");
  EXPECT_EQ(lua.eval<bool>("return seen.ws == nil"), true);
  EXPECT_TRUE(luaErrors.empty());
}

// Guards: a Lua state closed while its objects are connected leaving events that touch freed memory.
TEST_F(GameWebSocketLuaThreaded, StateClosedWhileConnectedStaysQuiet) {
  {
    // This state dies at the end of the block while the engine lives on and keeps stepping.
    luabind::State other;
    vastmoor::OpenGameWebSocketLuaApi(other);
    other.setGlobal("URL", "ws://127.0.0.1:" + std::to_string(peer->port()) + "/");
    other.run(R"(
      local ws = GameWebSocket()
      ws.openCallback = function() opened = true end
      ws.receiveCallback = function() end
      ws:Connect(URL)
    )",
              "=t");
    ASSERT_TRUE(StepUntil(
        engine, [&] { return other.eval<bool>("return opened").value_or(false); }, Seconds(30)));
    // The first socket is open and this one still connecting when the state closes, so both phases
    // are covered.
    other.run("GameWebSocket():Connect(URL)", "=t");
  }
  // A full connect from the fixture's own state gives late events of the two abandoned sockets
  // frames in which to arrive; the 20 further steps leave room for stragglers.
  run("local probe = GameWebSocket(); probe.openCallback = function() probeOpen = true end; probe:Connect(URL)");
  ASSERT_TRUE(runUntil("probeOpen"));
  for (int i = 0; i < 20; ++i) engine.step();
  EXPECT_TRUE(luaErrors.empty());
}

}  // namespace
