#pragma once
// Live counts of the toolkit for the diagnostics panel. "Graphics" are the objects that draw
// (images, shapes, texts, loaders); the "latest" counts are those created since the last
// stage update began.

namespace ui {

struct Stats {
  static inline int ObjectCount = 0;
  static inline int GraphicsCount = 0;
  static inline int LatestObjectCreation = 0;
  static inline int LatestGraphicsCreation = 0;
};

}  // namespace ui
