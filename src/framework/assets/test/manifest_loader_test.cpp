#include <gtest/gtest.h>

#include "framework/assets/test/BundleFixture.h"
#include "framework/test_support/LogCapture.h"

using engine::AssetBundle;
using engine::AssetType;
using vastmoor::ABManifestLoader;
using vastmoor::TaskProxy;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;

namespace {

const std::string kHex1 = "0123456789abcdef0123456789abcdef";
const std::string kHex2 = "fedcba9876543210fedcba9876543210";

}  // namespace

class ManifestLoaderTest : public BundleFixture {};

// Guards: a failed manifest skipping the start continuation, or letting bundle loads run
// without a manifest.
TEST_F(ManifestLoaderTest, ContinuationRunsWhateverTheOutcome) {
  enum class Kind { Missing, NotAManifest, Good };
  struct Case {
    const char* what;
    Kind kind;
    bool loaded;
    bool hasManifest;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"missing", Kind::Missing, false, false, "manifestBundle == null"},
      {"wrong asset type", Kind::NotAManifest, true, false, "manifest load complete"},
      {"good", Kind::Good, true, true, "manifest load complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    AssetBundle::UnloadAllAssetBundles(true);
    std::filesystem::remove(dir / "AssetBundles");
    vastmoor::FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
    if (c.kind == Kind::NotAManifest)
      writeBundle("AssetBundles", {{"AssetBundleManifest", AssetType::TextAsset, "{}"}});
    if (c.kind == Kind::Good) writeManifest({{"a.ab", {}}});
    writeTextBundle("a.ab");
    LogCapture log;
    int continued = 0;
    abm().Init([&] { ++continued; });
    ASSERT_TRUE(stepUntil([&] { return continued > 0; }));
    steps(3);
    EXPECT_EQ(continued, 1);
    EXPECT_GT(log.count(c.line), 0u);
    EXPECT_EQ(ABManifestLoader::Instance().IsLoaded(), c.loaded);
    EXPECT_EQ(ABManifestLoader::Instance().manifest() != nullptr, c.hasManifest);
    if (!c.loaded) {
      // Loads wait for a manifest that never comes.
      bool answered = false;
      abm().LoadBundle("a.ab", [&](AssetBundle*) { answered = true; });
      steps(30);
      EXPECT_FALSE(answered);
      EXPECT_TRUE(abm().loading().empty());
      TaskProxy::Instance()->StopAllTasks();
    }
  }
}

// Guards: hashed file names not mapped back to their plain names.
TEST_F(ManifestLoaderTest, HashedNamesMapToPlainNames) {
  auto& loader = ABManifestLoader::Instance();
  loader.UnloadManifest();  // nothing loaded yet: nothing happens
  EXPECT_FALSE(loader.IsLoaded());
  writeManifest({{"ui/main_" + kHex2 + ".ab", {}},
                 {"shaders_" + kHex1, {}},
                 {"ui/main_" + kHex1 + ".ab", {}},
                 {"v1.2/x_" + kHex1, {}}});
  bool done = false;
  TaskProxy::Instance()->StartTask(loader.LoadManifestWebGL([&] { done = true; }));
  ASSERT_TRUE(stepUntil([&] { return done; }));
  ASSERT_TRUE(loader.IsLoaded());
  const std::map<std::string, std::string> want = {
      {"ui/main.ab", "ui/main_" + kHex1 + ".ab"}, {"shaders", "shaders_" + kHex1}, {"v1.2/x", "v1.2/x_" + kHex1}};
  EXPECT_EQ(loader.hashes(), want);
  EXPECT_EQ(loader.GetAssetBundleHash("ui/main.ab", "t"), "ui/main_" + kHex1 + ".ab");
  {
    LogCapture log;
    EXPECT_EQ(loader.GetAssetBundleHash("ui/other.ab", "Caller"), "ui/other.ab");
    EXPECT_GT(log.count("No Hash, bundle=ui/other.ab, tag=Caller"), 0u);
  }
  loader.UnloadManifest();
  EXPECT_TRUE(loader.IsLoaded());
  EXPECT_TRUE(loader.hashes().empty());
  EXPECT_EQ(loader.bundle(), nullptr);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}
