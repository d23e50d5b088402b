// The desktop shell's settings: any text either becomes settings or fails with
// std::runtime_error naming the file; never a crash, another exception, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/ShellSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::ShellSettings s;
  try {
    s = host::ShellSettings::parse(text, "fuzz.json", "/base");
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()).rfind("shell settings fuzz.json: ", 0) != 0) std::abort();
    return 0;
  }
  // A relative package is taken under the settings' folder.
  if (!s.package.empty() && s.package[0] != '/') std::abort();
  return 0;
}
