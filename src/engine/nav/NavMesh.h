#pragma once
// The navigation meshes in use, and queries on them. Meshes come from NavMeshData assets
// (bundles) or from a stored form in memory; each added mesh is an instance that can be placed
// and removed. Main thread only.
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/nav/NavMeshBlob.h"

namespace engine {

class NavMeshData;

namespace nav {

struct NavMeshHit {
  Vector3 position;
  Vector3 normal;
  float distance = 0.0f;
  int mask = 0;  // the area of the point found, as a mask bit
  bool hit = false;
};

// Names one added mesh; id 0 is none.
struct NavMeshDataInstance {
  int id = 0;
  bool valid() const;
  void Remove() const;
};

class NavMesh {
 public:
  static constexpr int AllAreas = -1;

  // Adds the mesh of an asset (or a stored form), placed at position and rotation; an instance
  // that is not valid, with an error line naming the asset, when the bytes are malformed.
  static NavMeshDataInstance AddNavMeshData(const NavMeshData* data, Vector3 position = {},
                                            Quaternion rotation = Quaternion::identity());
  static NavMeshDataInstance AddNavMeshData(const NavMeshBlob& blob, const std::string& label,
                                            Vector3 position = {}, Quaternion rotation = Quaternion::identity());
  static void RemoveNavMeshData(NavMeshDataInstance instance);
  static void RemoveAllNavMeshData();
  static int meshCount();

  // The nearest point of any added mesh within maxDistance of source (a sphere), on a polygon
  // whose area is in areaMask (bit n for area n). On a miss, hit is false and the position and
  // distance are infinite. A negative, zero or non-finite distance, or a mask of 0, misses, and so
  // does a mesh from a point more than 1000000 units outside its bounds.
  static bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask);

  // A path over the mesh nearest to source: corners from the source's nearest mesh point to
  // the target's, or to the reachable point nearest the target when it cannot be reached
  // (partial). Points are looked for within searchExtent horizontally (and twice that
  // vertically) of each end. Empty corners and PathInvalid when either end finds no mesh.
  enum class PathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };
  static PathStatus CalculatePath(Vector3 source, Vector3 target, int areaMask, std::vector<Vector3>& corners,
                                  float searchExtent = 2.0f);

  // The area of that name: the built-in ones, then those the added meshes name; -1 otherwise.
  static int GetAreaFromName(const std::string& name);
};

}  // namespace nav
}  // namespace engine
