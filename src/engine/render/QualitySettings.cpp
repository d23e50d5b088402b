/*
 * Holds the active quality level with its working values, and the ambient light, as process-wide
 * state. Choosing a level copies its preset over the working values, and the single setters then
 * change that copy, so the presets themselves stay as they are.
 */
#include "engine/render/QualitySettings.h"

#include <algorithm>
#include <stdexcept>

namespace engine::render {
namespace {

struct Current {
  int level = 5;
  QualityLevel values;
};

Current& current() {
  // Starts on the last preset, index 5; reset returns to the same one.
  static Current c{5, QualitySettings::levels()[5]};
  return c;
}

Color& ambient() {
  static Color c{0.3f, 0.3f, 0.3f, 1.0f};
  return c;
}

}  // namespace

const std::vector<QualityLevel>& QualitySettings::levels() {
  static const std::vector<QualityLevel> kLevels = {
      {"Very Low", 0, 1, 0}, {"Low", 0, 0, 0},       {"Medium", 1, 0, 1},
      {"High", 2, 0, 1},     {"Very High", 3, 0, 1}, {"Ultra", 4, 0, 1},
  };
  return kLevels;
}

std::vector<std::string> QualitySettings::names() {
  std::vector<std::string> out;
  for (const auto& l : levels()) out.push_back(l.name);
  return out;
}

int QualitySettings::GetQualityLevel() { return current().level; }

void QualitySettings::SetQualityLevel(int index) {
  const int n = static_cast<int>(levels().size());
  if (index < 0 || index >= n)
    throw std::out_of_range("QualitySettings.SetQualityLevel: level " + std::to_string(index) + " is not 0 to " +
                            std::to_string(n - 1));
  // The whole copy is replaced, so values set one by one before this are lost.
  current() = {index, levels()[static_cast<std::size_t>(index)]};
}

void QualitySettings::IncreaseLevel() {
  // Stops at the last level, but still reloads its preset and so drops single overrides there too.
  SetQualityLevel(std::min(GetQualityLevel() + 1, static_cast<int>(levels().size()) - 1));
}
void QualitySettings::DecreaseLevel() { SetQualityLevel(std::max(GetQualityLevel() - 1, 0)); }

int QualitySettings::pixelLightCount() { return current().values.pixelLightCount; }
void QualitySettings::setPixelLightCount(int n) { current().values.pixelLightCount = std::clamp(n, 0, 4); }
int QualitySettings::globalTextureMipmapLimit() { return current().values.globalTextureMipmapLimit; }
// Values outside the range are pulled in, not refused: -3 becomes 0 and 20 becomes 15.
void QualitySettings::setGlobalTextureMipmapLimit(int n) {
  current().values.globalTextureMipmapLimit = std::clamp(n, 0, 15);
}
int QualitySettings::vSyncCount() { return current().values.vSyncCount; }
void QualitySettings::setVSyncCount(int n) { current().values.vSyncCount = std::clamp(n, 0, 4); }

void QualitySettings::reset() { SetQualityLevel(static_cast<int>(levels().size()) - 1); }

Color RenderSettings::ambientLight() { return ambient(); }
void RenderSettings::setAmbientLight(const Color& c) { ambient() = c; }
void RenderSettings::reset() { ambient() = Color{0.3f, 0.3f, 0.3f, 1.0f}; }

}  // namespace engine::render
