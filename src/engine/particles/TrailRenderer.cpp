/*
 * Keeps a moving object's recent world positions as the points of a line. Each LateUpdate drops
 * expired points from the back, then may put the current position at the front. Birth times and
 * the base's positions are two lists that must keep the same length and order, so each change here
 * touches both. A separate function registers the particle component types by name.
 */
#include "engine/particles/TrailRenderer.h"

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/particles/ParticleSystem.h"

namespace engine {

TrailRenderer::TrailRenderer() {
  startWidth = 1.0f;
  endWidth = 0.0f;
}

void TrailRenderer::Clear() {
  born_.clear();
  SetPositions({});
}

void TrailRenderer::LateUpdate() {
  const float now = Time::current().time();
  std::vector<Vector3> points = GetPositions();
  // Expired points sit at the back.
  while (!born_.empty() && now - born_.back() > time) {
    born_.pop_back();
    points.pop_back();
  }
  if (emitting && transform()) {
    Vector3 p = transform()->position();
    // Measured from the newest kept point, so slow steps add up until they reach the minimum.
    if (points.empty() || Vector3::Distance(points.front(), p) >= minVertexDistance) {
      points.insert(points.begin(), p);
      born_.insert(born_.begin(), now);
    }
  }
  useWorldSpace = true;
  SetPositions(points);
}

void RegisterParticleComponentTypes() {
  RegisterParticleSystemType();
  ComponentRegistry::Register(
      "TrailRenderer", [] { return std::make_unique<TrailRenderer>(); },
      [](Component& c, const ComponentFields& f) {
        auto& t = static_cast<TrailRenderer&>(c);
        t.time = f.getFloat("time", t.time);
        t.startWidth = f.getFloat("startWidth", t.startWidth);
        t.endWidth = f.getFloat("endWidth", t.endWidth);
        t.widthMultiplier = f.getFloat("widthMultiplier", t.widthMultiplier);
        t.minVertexDistance = f.getFloat("minVertexDistance", t.minVertexDistance);
      });
}

}  // namespace engine
