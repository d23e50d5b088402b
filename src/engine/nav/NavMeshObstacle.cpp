/*
 * Builds a navigation mesh at run time: CollectSources turns marked objects into world-space
 * triangles, and BuildNavMesh runs them through NavMeshBuilder and adds the result to NavMesh.
 * Each call gathers the geometry afresh, so a moved obstacle counts from the next build on. A mesh
 * added by an earlier call is not removed here.
 */
#include "engine/nav/NavMeshObstacle.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/nav/NavMeshComponents.h"

namespace engine::nav {

void NavMeshObstacle::Register() {
  ComponentRegistry::Register(
      "NavMeshObstacle", [] { return std::make_unique<NavMeshObstacle>(); },
      [](Component& c, const ComponentFields& f) {
        auto& o = static_cast<NavMeshObstacle&>(c);
        o.center = f.getVector3("center", o.center);
        o.size = f.getVector3("size", o.size);
        o.carving = f.getBool("carving", o.carving);
        // The negated test also rejects NaN, which a plain "< 0" would let through; zero passes.
        if (!(o.size.x >= 0 && o.size.y >= 0 && o.size.z >= 0)) f.fail("size", "must not be negative");
      });
}

NavGeometry NavMeshSceneBuilder::CollectSources() {
  NavGeometry g;
  GameObject::ForEachLoaded(
      [&](GameObject& obj) {
        if (!obj.activeInHierarchy()) return;
        const Matrix4x4 toWorld = obj.transform()->localToWorldMatrix();
        for (NavMeshSource* s : obj.GetComponents<NavMeshSource>()) {
          if (!s->enabled() || s->area < 0) continue;
          if (s->shape == "plane")
            g.addPlane(toWorld, s->center, s->size, s->area);
          else if (s->shape == "box")
            g.addBox(toWorld, s->center, s->size, s->area);
        }
        // A size of (4, 3, 4) on an unrotated, unscaled object at y 1.5 blocks x and z from -2 to
        // 2 and y from 0 to 3.
        for (NavMeshObstacle* o : obj.GetComponents<NavMeshObstacle>())
          if (o->enabled() && o->carving) g.addBox(toWorld, o->center, o->size, kNotWalkableArea);
      },
      false);
  return g;
}

NavMeshDataInstance NavMeshSceneBuilder::BuildNavMesh(const NavBuildSettings& settings) {
  try {
    std::array<std::string, kAreaCount> names{};
    for (int a = 0; a < 3; ++a) names[static_cast<std::size_t>(a)] = builtinAreaName(a);
    const NavMeshBlob blob = NavMeshBuilder::build(CollectSources(), settings, names, "the loaded scenes");
    // The vertices are already in world space, so no position or rotation goes along, unlike in
    // NavMeshSurface::add().
    return NavMesh::AddNavMeshData(blob, "the loaded scenes");
  } catch (const BundleError& e) {
    Log::error(std::string("NavMeshBuilder.BuildNavMesh: ") + e.what());
    return {};
  }
}

}  // namespace engine::nav
