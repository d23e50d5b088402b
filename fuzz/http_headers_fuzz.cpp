// Response header lines come straight from a server: any bytes must parse or be ignored.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/net/HttpHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  engine::HttpHeaders headers;
  while (!input.empty()) {
    auto nl = input.find('\n');
    auto line = input.substr(0, nl == std::string_view::npos ? input.size() : nl + 1);
    input.remove_prefix(line.size());
    headers.addLine(line);
  }
  for (auto& [name, value] : headers.headers()) (void)headers.get(name);
  (void)engine::parseStatusCode(headers.statusLine());
  return 0;
}
