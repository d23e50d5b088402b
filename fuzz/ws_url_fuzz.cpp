// WebSocket addresses come from scripts and servers: any text must parse or be refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/net/WsUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  engine::WsUrl url;
  std::string error;
  if (engine::parseWsUrl(text, url, error)) {
    if (url.host.empty() || url.port == 0 || url.target.empty() || url.target[0] != '/') __builtin_trap();
    (void)url.hostHeader();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
