#pragma once
// A trail behind a moving object: the object's world positions of the last `time` seconds as a
// camera-facing strip, newest first, narrowing from startWidth to endWidth (times
// widthMultiplier, which effect scaling drives). Drawn like a line renderer.
#include <vector>

#include "engine/render/Components.h"

namespace engine {

class TrailRenderer : public Cloneable<TrailRenderer, LineRenderer> {
 public:
  TrailRenderer();

  float time = 5.0f;               // seconds a point lives
  float minVertexDistance = 0.1f;  // a new point only after moving this far
  bool emitting = true;

  // Forgets every point.
  void Clear();
  void LateUpdate() override;

 private:
  std::vector<float> born_;  // per point, newest first
};

// Registers "TrailRenderer" for scene and template descriptions.
void RegisterParticleComponentTypes();

}  // namespace engine
