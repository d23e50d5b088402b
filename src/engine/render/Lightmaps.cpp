/*
 * Keeps one process-wide list of light maps, built on first use, and looks up colour maps in it
 * with bounds checking.
 */
#include "engine/render/Lightmaps.h"

namespace engine {

std::vector<LightmapData>& LightmapSettings::lightmaps() {
  static std::vector<LightmapData> list;
  return list;
}

Texture* LightmapSettings::colorMap(int index) {
  const auto& list = lightmaps();
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)].lightmapColor.get();
}

}  // namespace engine
