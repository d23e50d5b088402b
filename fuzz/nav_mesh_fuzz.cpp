// Stored navigation meshes: any bytes are either refused with BundleError or make a mesh that
// answers queries; never a crash, hang or leak in the navigation library.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Log.h"
#include "engine/assets/BundleError.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    engine::Log::setSink([](engine::LogType, std::string_view) {});
    return true;
  }();
  (void)once;
  using namespace engine::nav;
  try {
    const NavMeshBlob b = NavMeshBlob::read(engine::Bytes(data, data + size), "fuzz.nav");
    auto inst = NavMesh::AddNavMeshData(b, "fuzz.nav");
    NavMeshHit hit;
    const float mid[3] = {(b.bmin[0] + b.bmax[0]) / 2, (b.bmin[1] + b.bmax[1]) / 2, (b.bmin[2] + b.bmax[2]) / 2};
    for (float d : {0.5f, 10.0f, 1000.0f}) {
      NavMesh::SamplePosition({mid[0], mid[1], mid[2]}, hit, d, NavMesh::AllAreas);
      NavMesh::SamplePosition({b.bmin[0], b.bmax[1], b.bmin[2]}, hit, d, 1);
    }
    inst.Remove();
  } catch (const engine::BundleError&) {
  }
  return 0;
}
