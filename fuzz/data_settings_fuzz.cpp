// The data's settings ("settings.json"): any text is either taken whole or refused with a
// reason and no change; the layers, tags and screen stay consistent; never a crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Settings s;
  const engine::Settings defaults;
  const std::string why = s.parse(text);
  if (!why.empty()) {
    // Refused as a whole: the defaults stand.
    if (s.tags() != defaults.tags() || s.screenWidth() != defaults.screenWidth() ||
        s.screenHeight() != defaults.screenHeight())
      std::abort();
    for (int i = 0; i < engine::Settings::kLayerCount; ++i)
      if (s.LayerToName(i) != defaults.LayerToName(i)) std::abort();
    return 0;
  }
  if (s.screenWidth() < 1 || s.screenWidth() > 16384 || s.screenHeight() < 1 || s.screenHeight() > 16384) std::abort();
  // A name means one layer, and the layer gives the name back.
  for (int i = 0; i < engine::Settings::kLayerCount; ++i) {
    const std::string name = s.LayerToName(i);
    if (name.empty()) continue;
    if (s.NameToLayer(name) != i) std::abort();
    if (s.GetMask({std::string_view(name)}) != static_cast<int>(1u << i)) std::abort();
  }
  std::set<std::string> tags(s.tags().begin(), s.tags().end());
  if (tags.size() != s.tags().size()) std::abort();
  for (const auto& t : defaults.tags())
    if (!s.isTag(t)) std::abort();
  return 0;
}
