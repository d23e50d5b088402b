#pragma once
// ws:// and wss:// addresses, checked before any connection is tried.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct WsUrl {
  bool secure = false;
  std::string host;  // without the brackets of an IPv6 literal
  bool ipv6 = false;
  uint16_t port = 0;
  std::string target = "/";  // path and query

  // The Host header value: the port only when it is not the scheme's default.
  std::string hostHeader() const;
};

// False with a reason in `error` for anything that is not a usable ws/wss address.
bool parseWsUrl(std::string_view text, WsUrl& out, std::string& error);

}  // namespace engine
