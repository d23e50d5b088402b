/*
 * Checks the text parsers of the network code without starting any peer: WebSocket addresses,
 * response header lines and local paths. The address tests run tables of inputs with their
 * expected results, and most failure messages carry the input so that the row can be found. The
 * header test instead feeds one object line by line, so there the order of the calls is part of
 * the case.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpTransfer.h"
#include "engine/net/WsUrl.h"

namespace {

using namespace engine;

// Guards: ws/wss addresses give the host, port, handshake target and Host header a server expects.
TEST(WsUrl, AddressesSplitIntoWhatTheHandshakeSends) {
  struct Case {
    std::string text;
    bool secure;
    std::string host;
    uint16_t port;
    std::string target;
    std::string hostHeader;
  };
  // The rows cover a scheme in capitals with the host's case kept, default ports left out of the
  // Host header, a dropped fragment, a query with no path, and IPv6 brackets that return only in
  // the header.
  const std::vector<Case> cases = {
      {"ws://example.com", false, "example.com", 80, "/", "example.com"},
      {"WSS://Example.com/chat", true, "Example.com", 443, "/chat", "Example.com"},
      {"ws://127.0.0.1:8080/game?room=7#lobby", false, "127.0.0.1", 8080, "/game?room=7", "127.0.0.1:8080"},
      {"wss://host:443?x=1", true, "host", 443, "/?x=1", "host"},
      {"ws://[::1]:9000/", false, "::1", 9000, "/", "[::1]:9000"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    WsUrl url;
    std::string error;
    // An assert, not an expect, because the fields below mean nothing after a failed parse.
    ASSERT_TRUE(parseWsUrl(c.text, url, error)) << error;
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.hostHeader(), c.hostHeader);
  }
  // Ports 0 and 65536 sit just outside the valid range on either side; the other rows break the
  // scheme, host, brackets or character rules.
  for (std::string bad : {"", "ws:/x", "ws://", "ws://:80/", "ws://h:/", "ws://h:0/", "ws://h:65536/", "ws://u@h/",
                          "ws://[::1/", "ws://[zz]/", "ws://h h/", "ws://h/\n", "ws://h\x01/"}) {
    WsUrl url;
    std::string error;
    EXPECT_FALSE(parseWsUrl(bad, url, error)) << bad;
    // rfind from position 0 tests for a prefix, which also shows that the error text was filled
    // in.
    EXPECT_EQ(error.rfind("Invalid WebSocket URL", 0), 0u) << bad;
  }
}

// Guards: the header set is the final response's, with repeats joined, folds unfolded and junk lines skipped.
TEST(HttpHeaders, LastResponseWinsAndOddLinesAreSafe) {
  HttpHeaders h;
  // addLine returns true only for the blank line that ends a header block. This first block is an
  // interim response, and the next status line must discard its X-Interim.
  EXPECT_FALSE(h.addLine("HTTP/1.1 100 Continue\r\n"));
  EXPECT_FALSE(h.addLine("X-Interim: 1\r\n"));
  EXPECT_TRUE(h.addLine("\r\n"));
  // In turn: a name repeated in another case, a value folded onto a second line, a line without a
  // colon, one without a name, and a header with an empty value.
  for (const char* line :
       {"HTTP/1.1 404 Not Found\r\n", "Set-Cookie: a=1\r\n", "set-cookie: b=2\r\n", "X-Folded: one\r\n", "   two\r\n",
        "no colon here\r\n", ": empty name\r\n", "X-Empty:\r\n"}) {
    EXPECT_FALSE(h.addLine(line)) << line;
  }
  EXPECT_TRUE(h.addLine("\r\n"));
  EXPECT_EQ(h.statusCode(), 404);
  EXPECT_EQ(h.statusLine(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(h.get("X-Interim"), "");
  EXPECT_EQ(h.get("SET-COOKIE"), "a=1, b=2");
  EXPECT_EQ(h.get("x-folded"), "one two");
  // get() gives an empty string for a missing header too, so only the count shows that X-Empty was
  // kept.
  EXPECT_EQ(h.headers().count("X-Empty"), 1u);
  // Set-Cookie, X-Folded and X-Empty remain; the two junk lines added nothing.
  EXPECT_EQ(h.headers().size(), 3u);
  // The code must have exactly three digits, so 20 and 2000 give 0, as does a line that is not
  // HTTP. The reason text may be absent.
  for (auto [line, code] : std::vector<std::pair<std::string, int>>{{"HTTP/2 200", 200},
                                                                    {"HTTP/1.0 302 Found", 302},
                                                                    {"HTTP/1.1 20", 0},
                                                                    {"HTTP/1.1 2000 x", 0},
                                                                    {"FTP 200", 0}}) {
    EXPECT_EQ(parseStatusCode(line), code) << line;
  }
}

}  // namespace

namespace {

// Guards: local addresses (what the texture loader and sound loader pass) are read from disk or the package, and
// only addresses with "://" of another scheme go to the network.
TEST(LocalAddress, FileJarAndPlainPathsNameWhatTheyRead) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {"file:///data/x.png", "/data/x.png"},
      {"FILE:///data/x.png", "/data/x.png"},
      {"file://localhost/data/x.png", "/data/x.png"},
      {"file:/data/x.png", "/data/x.png"},
      {"file://res/x.png", "res/x.png"},
      {"jar:file:///app.apk!/assets/res/a.ab", "jar:file:///app.apk!/assets/res/a.ab"},
      {"/data/sound/a.ogg", "/data/sound/a.ogg"},
      {"res/a b.ogg", "res/a b.ogg"},
      {"http://127.0.0.1/x", std::nullopt},
      {"https://example.com/x", std::nullopt},
      {"ftp://example.com/x", std::nullopt},
      {"", std::nullopt},
  };
  // Comparing optionals keeps "not local" apart from an empty path.
  for (auto& c : cases) EXPECT_EQ(engine::netdetail::localPathOf(c.url), c.path) << c.url;
}

}  // namespace
