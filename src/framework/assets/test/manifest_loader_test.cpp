/*
 * Checks how the manifest loader copes with missing, broken, rejected and valid manifests, and
 * what that means for bundle requests that depend on it. Two cases run a table inside one test, so
 * each turn repeats the fixture's setup by hand: reset the singletons, unload the engine's
 * bundles, set the search path again, then write new files. Most loads go through the manager's
 * start call; the last case starts the loader's own task to check the mapping of hashed names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/assets/test/BundleFixture.h"
#include "framework/test_support/LogCapture.h"

using engine::AssetBundle;
using engine::AssetType;
using vastmoor::ABManifestLoader;
using vastmoor::TaskProxy;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;

namespace {

// Both are 32 hex digits, the form of suffix that the loader is expected to strip from a bundle
// name.
const std::string kHex1 = "0123456789abcdef0123456789abcdef";
const std::string kHex2 = "fedcba9876543210fedcba9876543210";

}  // namespace

class ManifestLoaderTest : public BundleFixture {};

// Guards: a failed manifest skipping the start continuation, letting bundle loads run
// without a manifest, or leaving them waiting without a word (one error line for the
// manifest, one warning per request left waiting, whether made before or after it failed).
TEST_F(ManifestLoaderTest, ContinuationRunsWhateverTheOutcome) {
  enum class Kind { Missing, Unreadable, NotAManifest, Good };
  struct Case {
    const char* what;
    Kind kind;
    // Separate from hasManifest because the bundle can open without yielding a manifest, as the
    // "wrong asset type" row expects.
    bool loaded;
    bool hasManifest;
    const char* line;
    std::size_t errors;
  };
  const std::vector<Case> cases = {
      {"missing", Kind::Missing, false, false, "manifestBundle == null", 2},        // with the lookup's own line
      {"unreadable", Kind::Unreadable, false, false, "manifestBundle == null", 2},  // with the reader's line
      {"wrong asset type", Kind::NotAManifest, true, false, "has no asset \"AssetBundleManifest\"", 1},
      {"good", Kind::Good, true, true, "manifest load complete", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before the files are touched, since it waits for reads still running from the previous
    // turn. It also resets FileUtil, so the search path is set again below.
    resetAll();
    AssetBundle::UnloadAllAssetBundles(true);
    std::filesystem::remove(dir / "AssetBundles");
    vastmoor::FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
    if (c.kind == Kind::Unreadable) writeFile("AssetBundles", bytesOf("not a bundle"));
    // The asset has the expected name but is stored as text, so the bundle opens and only the
    // manifest lookup fails.
    if (c.kind == Kind::NotAManifest)
      writeBundle("AssetBundles", {{"AssetBundleManifest", AssetType::TextAsset, "{}"}});
    if (c.kind == Kind::Good) writeManifest({{"a.ab", {}}});
    writeTextBundle("a.ab");
    LogCapture log;
    int continued = 0;
    int answered = 0;
    abm().Init([&] { ++continued; });
    abm().LoadBundle("a.ab", [&](AssetBundle*) { ++answered; });  // before the manifest is read
    ASSERT_TRUE(stepUntil([&] { return continued > 0; }));
    steps(3);
    EXPECT_EQ(continued, 1);
    EXPECT_GT(log.count(c.line), 0u);
    EXPECT_EQ(ABManifestLoader::Instance().IsLoaded(), c.loaded);
    EXPECT_EQ(ABManifestLoader::Instance().manifest() != nullptr, c.hasManifest);
    std::size_t errors = 0;
    // Collected only to show the actual lines when the count is wrong.
    std::string errorLines;
    for (const auto& [type, line] : log.lines) {
      if (type != engine::LogType::Error) continue;
      ++errors;
      errorLines += line + "\n";
    }
    EXPECT_EQ(errors, c.errors) << errorLines;
    if (!c.loaded) {
      // Loads wait for a manifest that never comes, and each says so once.
      abm().LoadBundle("a.ab", [&](AssetBundle*) { ++answered; });
      steps(30);
      EXPECT_EQ(answered, 0);
      EXPECT_TRUE(abm().loading().empty());
      // One warning for the request made before the manifest was read and one for the request made
      // after it failed.
      EXPECT_EQ(log.count("bundle a.ab waits for the bundle manifest, which failed to load"), 2u);
      // The waiting requests hold references to this turn's locals, so they have to be stopped
      // before those go out of scope.
      TaskProxy::Instance()->StopAllTasks();
    } else {
      EXPECT_EQ(log.count("waits for the bundle manifest"), 0u);
    }
  }
}

// Guards: bundle names from the manifest reaching files outside the resource folders
// (a dependency named ../../x.ab loaded).
TEST_F(ManifestLoaderTest, BundleNamesMustStayInsideTheResourceFolders) {
  // Resolves to a folder beside the scratch folder; the process id keeps parallel runs apart.
  const std::string outside = "../vm_outside_" + std::to_string(::getpid()) + "/x.ab";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
    const char* line;
  };
  // One bad name rejects the whole manifest: in the "absolute" row a.ab does not depend on
  // /tmp/x.ab, yet no manifest is expected.
  const std::vector<Case> cases = {
      {"dependency with ..", {{outside, {}}, {"a.ab", {outside}}}, "has a \"..\" segment"},
      {"absolute", {{"/tmp/x.ab", {}}, {"a.ab", {}}}, "begins with \"/\""},
      {"empty segment", {{"ui//x.ab", {}}, {"a.ab", {"ui//x.ab"}}}, "has an empty segment"},
  };
  writeFile(outside, engine::Bytes{});
  // The bundle really exists at the outside path, so a loader that followed the name would open it
  // and be caught by the check on loaded bundles.
  writeTextBundle(outside);
  writeTextBundle("a.ab");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    AssetBundle::UnloadAllAssetBundles(true);
    vastmoor::FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
    writeManifest(c.bundles);
    LogCapture log;
    loadManifest();
    EXPECT_EQ(ABManifestLoader::Instance().manifest(), nullptr);
    EXPECT_EQ(log.count(c.line), 1u);
    abm().LoadBundle("a.ab", [](AssetBundle*) {});
    steps(20);
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) EXPECT_NE(b->toc().name, outside);
    TaskProxy::Instance()->StopAllTasks();
  }
  // This folder lies outside the scratch folder, so the fixture's cleanup would leave it behind.
  std::filesystem::remove_all((dir / outside).parent_path());
}

// Guards: hashed file names not mapped back to their plain names.
TEST_F(ManifestLoaderTest, HashedNamesMapToPlainNames) {
  auto& loader = ABManifestLoader::Instance();
  loader.UnloadManifest();  // nothing loaded yet: nothing happens
  EXPECT_FALSE(loader.IsLoaded());
  // Four entries give three plain names: both ui/main files map to ui/main.ab, and the kHex1 one,
  // listed later, is expected to win. The suffix is cut from before the extension, and the dot in
  // the folder v1.2 must not be taken for one.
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
    // An unknown name comes back unchanged, with a log line that carries the caller's tag.
    EXPECT_EQ(loader.GetAssetBundleHash("ui/other.ab", "Caller"), "ui/other.ab");
    EXPECT_GT(log.count("No Hash, bundle=ui/other.ab, tag=Caller"), 0u);
  }
  loader.UnloadManifest();
  // Unloading drops the bundle and the name map but leaves the loaded flag set.
  EXPECT_TRUE(loader.IsLoaded());
  EXPECT_TRUE(loader.hashes().empty());
  EXPECT_EQ(loader.bundle(), nullptr);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}
