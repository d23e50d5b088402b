/*
 * Puts a surface's mesh in use while its component is enabled, and fills both components from
 * description fields. Enabling, disabling, updating and destruction all go through add() and
 * remove(), which share instance_, the handle of the mesh this surface last added.
 */
#include "engine/nav/NavMeshComponents.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine::nav {

NavMeshSurface::~NavMeshSurface() { remove(); }

void NavMeshSurface::add() {
  // Dropping the old instance first keeps a repeated call from leaving two copies in use.
  remove();
  if (navMeshData) instance_ = NavMesh::AddNavMeshData(navMeshData.get(), transform()->position(), transform()->rotation());
}

void NavMeshSurface::remove() {
  if (instance_.id) NavMesh::RemoveNavMeshData(instance_);
  // Clearing the handle makes a second call do nothing, as when the destructor follows OnDisable.
  instance_ = {};
}

void NavMeshSurface::UpdateNavMesh() {
  if (isActiveAndEnabled()) add();
}

void NavMeshSurface::OnEnable() { add(); }
void NavMeshSurface::OnDisable() { remove(); }

void NavMeshSurface::Register() {
  ComponentRegistry::Register(
      "NavMeshSurface", [] { return std::make_unique<NavMeshSurface>(); },
      [](Component& c, const ComponentFields& f) {
        static_cast<NavMeshSurface&>(c).navMeshData = f.asset<NavMeshData>("navMeshData");
      });
}

void NavMeshSource::Register() {
  ComponentRegistry::Register(
      "NavMeshSource", [] { return std::make_unique<NavMeshSource>(); },
      [](Component& c, const ComponentFields& f) {
        auto& s = static_cast<NavMeshSource&>(c);
        // Area names belong to the build; a named area is kept as -1 here.
        nlohmann::json fields = f.json();
        const bool named = fields.contains("area") && fields["area"].is_string();
        // The lookup passed to parseSource is empty and cannot resolve a name, so a named area is
        // taken out first and stored as -1, which CollectSources skips.
        if (named) fields.erase("area");
        NavSourceShape parsed;
        try {
          parsed = NavMeshBuilder::parseSource(fields, {}, "NavMeshSource");
        } catch (const BundleError& e) {
          f.fail("shape", e.what());
        }
        s.shape = f.getString("shape", "box");
        s.center = parsed.center;
        s.size = parsed.size;
        s.area = named ? -1 : parsed.area;
      });
}

}  // namespace engine::nav
