#include <gtest/gtest.h>

#include "framework/assets/test/BundleFixture.h"
#include "framework/test_support/LogCapture.h"

using engine::AssetBundle;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;

namespace {
bool mentions(const LogCapture& log, const std::string& part) {
  for (const auto& [type, line] : log.lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}
}  // namespace

class ABManagerRecoverTest : public BundleFixture {};

// Guards: a load that fails after the engine opened the file (the manifest bundle holds no
// manifest) leaving the file open, so every later load of it is refused as already loaded.
TEST_F(ABManagerRecoverTest, FailedDependencyLookupLeavesNothingOpen) {
  writeBundle("AssetBundles", {{"Assets/not-a-manifest.txt", engine::AssetType::TextAsset, "x"}});
  writeTextBundle("ok.ab", {"Assets/here.txt"});
  loadManifest();
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    LogCapture log;
    int calls = 0;
    abm().LoadBundle("ok.ab", [&](AssetBundle*) { ++calls; });
    ASSERT_TRUE(stepUntil([&] { return mentions(log, "no bundle manifest is loaded") && abm().loading().empty(); }));
    steps(5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(mentions(log, "already loaded"));
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) EXPECT_NE(b->toc().name, "ok.ab");
  }
}
