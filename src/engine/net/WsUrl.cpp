#include "engine/net/WsUrl.h"

#include <cctype>

namespace engine {
namespace {

// Only `s` is lowered, so `prefix` must already be in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool hostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }

bool ipv6Char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

}  // namespace

std::string WsUrl::hostHeader() const {
  std::string h = ipv6 ? "[" + host + "]" : host;
  // A wss address on 443 gives just the host, but wss on port 80 gives "host:80".
  if (port != (secure ? 443 : 80)) h += ":" + std::to_string(port);
  return h;
}

bool parseWsUrl(std::string_view text, WsUrl& out, std::string& error) {
  auto fail = [&](const char* why) {
    error = std::string("Invalid WebSocket URL \"") + std::string(text.substr(0, 200)) + "\": " + why;
    return false;
  };
  WsUrl url;
  std::string_view rest;
  if (startsWithNoCase(text, "wss://")) {
    url.secure = true;
    rest = text.substr(6);
  } else if (startsWithNoCase(text, "ws://")) {
    rest = text.substr(5);
  } else {
    return fail("the scheme must be ws:// or wss://");
  }
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) return fail("spaces and control characters are not allowed");

  // Stopping at '?' and '#' too keeps "host:443?x=1" from putting the query into the port text.
  size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return fail("user names in the address are not supported");

  std::string_view portText;
  bool hasPort = false;
  // Brackets are handled first because an IPv6 literal has colons of its own; in "[::1]:9000" the
  // literal is "::1" and the port follows the bracket.
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address");
    std::string_view literal = authority.substr(1, close - 1);
    if (literal.empty() || literal.find(':') == std::string_view::npos) return fail("bad IPv6 address");
    for (char c : literal)
      if (!ipv6Char(c)) return fail("bad IPv6 address");
    url.host = std::string(literal);
    url.ipv6 = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("unexpected text after the IPv6 address");
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    size_t colon = authority.find(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty()) return fail("no host");
    for (char c : host)
      if (!hostChar(c)) return fail("bad character in the host name");
    url.host = std::string(host);
  }
  if (hasPort) {
    // At most five digits keeps the value at or below 99999, so the sum below cannot overflow
    // before the range check.
    if (portText.empty() || portText.size() > 5) return fail("bad port");
    unsigned value = 0;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail("bad port");
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return fail("port out of range");
    url.port = static_cast<uint16_t>(value);
  } else {
    url.port = url.secure ? 443 : 80;
  }

  // The fragment never goes to the server.
  tail = tail.substr(0, tail.find('#'));
  // The target has to begin with a slash, so "?x=1" becomes "/?x=1" and an empty tail becomes "/".
  if (tail.empty()) {
    url.target = "/";
  } else if (tail.front() == '?') {
    url.target = "/" + std::string(tail);
  } else {
    url.target = std::string(tail);
  }
  out = std::move(url);
  error.clear();
  return true;
}

}  // namespace engine
