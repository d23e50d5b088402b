#pragma once
// Obstacles, and the run-time build of a navigation mesh from the loaded scenes' marked
// geometry. A "NavMeshObstacle" is a box ("center", "size" in the object's own space) that the
// build cuts out of the walkable ground beneath and around it, as the packer's build does for a
// "NavMeshSource" of area Not Walkable; it changes a mesh only when one is built with it.
// Main thread only.
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/math/Vector3.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"

namespace engine::nav {

class NavMeshObstacle : public Cloneable<NavMeshObstacle> {
 public:
  Vector3 center;
  Vector3 size = Vector3::one();
  bool carving = true;  // false: the build leaves it out

  static void Register();
};

class NavMeshSceneBuilder {
 public:
  // The geometry of every active object with an enabled "NavMeshSource" (box and plane shapes;
  // a mesh source keeps its triangles only in the packer) or a carving "NavMeshObstacle", in
  // world space.
  static NavGeometry CollectSources();
  // Builds a mesh from CollectSources() and puts it in use. An instance that is not valid, with
  // an error line, when nothing walkable results or the settings are wrong.
  static NavMeshDataInstance BuildNavMesh(const NavBuildSettings& settings = {});
};

}  // namespace engine::nav
