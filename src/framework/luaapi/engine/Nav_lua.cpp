// Engine.NavMesh, NavMeshHit, NavMeshDataInstance, NavMeshData and the navigation components.
#include <string>

#include "engine/assets/TextAsset.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshComponents.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::Quaternion;
using engine::Vector3;
using namespace engine::nav;

namespace {
// staticField below takes a pointer, so the mask lives in a namespace constant whose address stays
// good after OpenNavExports returns.
const int kAllAreas = NavMesh::AllAreas;
}

// Registers the two component types first, then describes the Lua classes in the Engine namespace.
// The bases named here, Object and Behaviour, are the ones that OpenObjectExports describes.
void OpenNavExports(luabind::State& state) {
  RegisterLuaComponentType<NavMeshSurface>("NavMeshSurface");
  NavMeshSurface::Register();  // after the line above: with its fields
  RegisterLuaComponentType<NavMeshSource>("NavMeshSource");
  // Same order as for NavMeshSurface: the script registration comes first and the one with fields
  // last.
  NavMeshSource::Register();

  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // In these chains a doc or params call belongs to the member declared just before it, so a new
  // member has to go after the doc of the previous one. For the mask, a point on area 2 reports 1
  // << 2 = 4, not 2.
  ns.beginClass<NavMeshHit>("NavMeshHit")
      .doc("What a navigation query found")
      .byValue()
      .field("position", &NavMeshHit::position)
      .doc("The point found; infinite on a miss")
      .field("normal", &NavMeshHit::normal)
      .doc("Zero for samples")
      .field("distance", &NavMeshHit::distance)
      .doc("From the query point to position; infinite on a miss")
      .field("mask", &NavMeshHit::mask)
      .doc("The area of the point found, as a mask bit (1 << area)")
      .field("hit", &NavMeshHit::hit)
      .doc("Whether a point was found")
      .endClass();

  ns.beginClass<NavMeshDataInstance>("NavMeshDataInstance")
      .doc("A navigation mesh in use, as AddNavMeshData gave it")
      .byValue()
      .property("valid", &NavMeshDataInstance::valid)
      .doc("Whether the mesh is still in use")
      .method("Remove", &NavMeshDataInstance::Remove)
      .doc("Stops using the mesh")
      .endClass();

  // It has no members of its own: scripts only pass it on, to AddNavMeshData or to a surface's
  // navMeshData.
  ns.beginClass<engine::NavMeshData, engine::Object>("NavMeshData")
      .doc("A navigation mesh from a bundle (built by the packer from a .navmesh.json description)")
      .endClass();

  ns.beginClass<NavMesh>("NavMesh")
      .doc("The navigation meshes in use and the queries on them")
      .staticField("AllAreas", &kAllAreas)
      .doc("The area mask of every area (-1)")
      .function("SamplePosition",
                [](Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
                  // The C++ call fills hit through a reference. The binding hands it back as a
                  // second result, which is why params lists three names for four C++ parameters.
                  // An areaMask of 5 (1 + 4) allows areas 0 and 2.
                  return NavMesh::SamplePosition(source, hit, maxDistance, areaMask);
                })
      .params({"sourcePosition", "maxDistance", "areaMask"})
      .doc(
          "The nearest point of the meshes in use within maxDistance of sourcePosition, on an area in areaMask "
          "(bit n for area n): returns found, hit. `local ok, hit = Engine.NavMesh.SamplePosition(p, 2, "
          "Engine.NavMesh.AllAreas)`")
      .overloads(
          "AddNavMeshData", [](const engine::NavMeshData* data) { return NavMesh::AddNavMeshData(data); },
          [](const engine::NavMeshData* data, Vector3 position, Quaternion rotation) {
            // The one-argument overload leaves the placement out, and this one passes it on. The
            // params list names the arguments of the longer form and serves both.
            return NavMesh::AddNavMeshData(data, position, rotation);
          })
      .params({"data", "position", "rotation"})
      .doc("Uses the mesh, placed at position and rotation; an instance that is not valid, with an error line, for "
           "malformed data")
      .function("RemoveNavMeshData", [](NavMeshDataInstance i) { NavMesh::RemoveNavMeshData(i); })
      .params({"instance"})
      .doc("Stops using the mesh")
      .function("RemoveAllNavMeshData", [] { NavMesh::RemoveAllNavMeshData(); })
      .doc("Stops using every mesh")
      .function("GetAreaFromName", [](const std::string& name) { return NavMesh::GetAreaFromName(name); })
      .params({"areaName"})
      .doc("The area index of a name (Walkable 0, Not Walkable 1, Jump 2, then the meshes' own), or -1")
      .endClass();

  ns.beginClass<NavMeshSurface, engine::Behaviour>("NavMeshSurface")
      .doc("Uses its navigation mesh while enabled on an active object, placed where the object is")
      .property(
          "navMeshData", [](NavMeshSurface& s) { return s.navMeshData.get(); },
          [](NavMeshSurface& s, engine::NavMeshData* d) {
            // The pointer has to be stored before the update, because UpdateNavMesh takes no
            // argument and works from the surface's own state. Storing it alone would leave the
            // earlier mesh in use.
            s.navMeshData = d;
            s.UpdateNavMesh();
          })
      .doc("The mesh; setting it re-adds it")
      .method("UpdateNavMesh", &NavMeshSurface::UpdateNavMesh)
      .doc("Re-adds the mesh at the object's current position and rotation")
      .endClass();

  // These are plain fields, so a write from Lua changes the member and runs no update, unlike
  // navMeshData on the surface.
  ns.beginClass<NavMeshSource, engine::Behaviour>("NavMeshSource")
      .doc("Marks a box, plane or mesh for the packer's navigation build")
      .field("shape", &NavMeshSource::shape)
      .doc("\"box\", \"plane\" or \"mesh\"")
      .field("center", &NavMeshSource::center)
      .doc("Centre in the object's space")
      .field("size", &NavMeshSource::size)
      .doc("Size in the object's space (a plane uses x and z)")
      .field("area", &NavMeshSource::area)
      .doc("Area index; -1 when the description named it")
      .endClass();
}

}  // namespace vastmoor::exports
