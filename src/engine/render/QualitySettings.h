#pragma once
// Quality levels and render settings: what a level sets is read by the renderer each frame
// (point lights per draw, skipped texture mip levels) and by the window (vertical sync).
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine::render {

struct QualityLevel {
  std::string name;
  int pixelLightCount = 4;           // point lights the lit shaders take (0..4)
  int globalTextureMipmapLimit = 0;  // mip levels skipped on mipmapped textures (0 = full size)
  int vSyncCount = 0;                // 0: present at once; 1: wait for the display's refresh
};

class QualitySettings {
 public:
  static const std::vector<QualityLevel>& levels();
  static std::vector<std::string> names();
  static int GetQualityLevel();
  // Takes the level's values; the later setters override them one by one. An index outside the
  // levels is an error.
  static void SetQualityLevel(int index);
  static void IncreaseLevel();
  static void DecreaseLevel();

  static int pixelLightCount();
  static void setPixelLightCount(int n);
  static int globalTextureMipmapLimit();
  static void setGlobalTextureMipmapLimit(int n);
  static int vSyncCount();
  static void setVSyncCount(int n);

  static void reset();  // the highest level, as a desktop starts
};

class RenderSettings {
 public:
  static Color ambientLight();
  static void setAmbientLight(const Color& c);
  static void reset();
};

}  // namespace engine::render
