// The manifest asset: any text either parses into a manifest whose every question (all
// bundles, dependencies, cycles) is answered and whose JSON reads back the same, or fails
// with BundleError; never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto m = engine::AssetBundleManifest::parse(text, "fuzz/AssetBundles");
    const auto names = m.GetAllAssetBundles();
    for (const auto& name : names) {
      // Every listed name is one the resource folders may resolve.
      if (!engine::bundleNameProblem(name).empty()) std::abort();
      m.GetAllDependencies(name);
      m.GetDirectDependencies(name);
      const auto cycle = m.FindCycle(name);
      if (!cycle.empty() && cycle.front() != cycle.back()) std::abort();
    }
    m.GetAllDependencies("not listed");
    auto again = engine::AssetBundleManifest::parse(m.toJson(), "fuzz/again");
    if (again.GetAllAssetBundles() != names) std::abort();
    for (const auto& name : names)
      if (again.GetDirectDependencies(name) != m.GetDirectDependencies(name)) std::abort();
  } catch (const engine::BundleError&) {
  }
  return 0;
}
