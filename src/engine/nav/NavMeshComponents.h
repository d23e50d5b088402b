#pragma once
// The navigation components scene and template descriptions name:
// - "NavMeshSurface" {"navMeshData": {"$asset": ...}}: adds its mesh while it is enabled on an
//   active object, placed at the object's position and rotation;
// - "NavMeshSource" (shape "box", "plane" or "mesh", "center", "size", "area"): marks geometry
//   for the packer's navigation build. At run time it only keeps its fields.
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/TextAsset.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"

namespace engine::nav {

class NavMeshSurface : public Cloneable<NavMeshSurface> {
 public:
  NavMeshSurface() = default;
  NavMeshSurface(const NavMeshSurface& other) : Cloneable(other), navMeshData(other.navMeshData) {}
  ~NavMeshSurface() override;

  Ref<NavMeshData> navMeshData;

  // Re-adds the mesh (at the object's current placement) when it is in use.
  void UpdateNavMesh();
  NavMeshDataInstance instance() const { return instance_; }

  void OnEnable() override;
  void OnDisable() override;

  static void Register();

 private:
  void add();
  void remove();
  NavMeshDataInstance instance_;
};

class NavMeshSource : public Cloneable<NavMeshSource> {
 public:
  std::string shape = "box";
  Vector3 center;
  Vector3 size = Vector3::one();
  int area = kWalkableArea;  // -1 when the description names an area the run time does not know

  static void Register();
};

}  // namespace engine::nav
