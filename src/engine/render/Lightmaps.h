#pragma once
// The scene's light maps: a renderer whose lightmapIndex names an entry draws the lit shader
// with that entry's colour map (sampled at its second UV set, else its first, through its
// lightmapScaleOffset) in place of the lights. A scene description's "lightmaps" list fills it.
#include <vector>

#include "engine/Ref.h"
#include "engine/render/Texture.h"

namespace engine {

struct LightmapData {
  Ref<Texture> lightmapColor;
  Ref<Texture> lightmapDir;  // kept for scripts; the lit shader does not read it
};

class LightmapSettings {
 public:
  static std::vector<LightmapData>& lightmaps();
  // The colour map of that index; null when there is none.
  static Texture* colorMap(int index);
};

}  // namespace engine
