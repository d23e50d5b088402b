// The manager's less travelled paths: request loads, working-folder loads, the dumps, a
// bundle destroyed behind the manager's back, a full reset then a new Init, and bundles
// read out of the Android package through "jar" paths.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

#include "engine/FileBytes.h"
#include "engine/assets/TextAsset.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/test_support/LogCapture.h"
#include "host/DesktopShell.h"
#include "host/NativeShell.h"

using engine::AssetBundle;
using engine::Object;
using engine::Ref;
using vastmoor::ABManifestLoader;
using vastmoor::FileUtil;
using vastmoor::TaskProxy;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// The position of the first line holding part, or npos.
std::size_t lineOf(const LogCapture& log, const std::string& part, std::size_t from = 0) {
  for (std::size_t i = from; i < log.lines.size(); ++i)
    if (log.lines[i].second.find(part) != std::string::npos) return i;
  return std::string::npos;
}

}  // namespace

class ABManagerPathsTest : public BundleFixture {
 protected:
  AssetBundle* load(const std::string& name) {
    AssetBundle* got = nullptr;
    bool done = false;
    abm().LoadBundle(name, [&](AssetBundle* b) { got = b, done = true; });
    EXPECT_TRUE(stepUntil([&] { return done; })) << name;
    return got;
  }
};

// Guards: the request loader (LoadAssetBundleWebGL) skipping dependencies or reference
// lists, or answering a missing file other than once with null.
TEST_F(ABManagerPathsTest, RequestLoadsFollowDependencies) {
  writeManifest({{"b.ab", {}}, {"a.ab", {"b.ab"}}, {"gone.ab", {}}});
  writeTextBundle("a.ab", {"Assets/a.txt"});
  writeTextBundle("b.ab");
  loadManifest();
  LogCapture log;
  std::vector<AssetBundle*> got;
  TaskProxy::Run(abm().LoadAssetBundleWebGL("a.ab", [&](AssetBundle* b) { got.push_back(b); }), "test");
  TaskProxy::Run(abm().LoadAssetBundleWebGL("gone.ab", [&](AssetBundle* b) { got.push_back(b); }), "test");
  ASSERT_TRUE(stepUntil([&] { return got.size() >= 2 && abm().loading().empty(); }));
  steps(5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::count(got.begin(), got.end(), nullptr), 1);
  EXPECT_EQ(abm().GetAssetBundle("a.ab"), got[0] ? got[0] : got[1]);
  EXPECT_EQ(relation("b.ab")->GetRefference(), Names{"a.ab"});
  EXPECT_EQ(log.count("assetbundle==null, url="), 1u);
  EXPECT_TRUE(abm().callbacks().empty());
}

// Guards: working-folder loads (LoadAssetBundlePC, LoadPCLoadingBundle) registering the
// bundle, or calling back on a missing file.
TEST_F(ABManagerPathsTest, WorkingFolderLoadsStayUnregistered) {
  writeTextBundle("pc.ab", {"Assets/pc.txt"});
  const std::string rel = fs::relative(dir / "pc.ab", fs::current_path()).string();
  LogCapture log;
  AssetBundle* got = nullptr;
  int calls = 0;
  abm().LoadPCLoadingBundle(rel, [&](AssetBundle* b) { got = b, ++calls; });
  abm().LoadPCLoadingBundle("no-such-pc.ab", [&](AssetBundle*) { ++calls; });
  ASSERT_TRUE(stepUntil([&] { return got != nullptr && log.count("assetbundleLoading==null, url=") > 0; }));
  steps(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got->toc().name, "pc.ab");
  EXPECT_TRUE(abm().bundles().empty());
  EXPECT_EQ(log.count("assetbundleLoading==null, url=" + (fs::current_path() / "no-such-pc.ab").string()), 1u);
}

// Guards: the dumps missing a bundle or an asset, or logging them out of their order.
TEST_F(ABManagerPathsTest, DumpsListBundlesAndHandedOutAssets) {
  writeManifest({{"x.ab", {}}, {"y.ab", {}}});
  writeTextBundle("x.ab", {"Assets/x1.txt", "Assets/x2.txt"});
  writeTextBundle("y.ab", {"Assets/y.txt"});
  loadManifest();
  int got = 0;
  for (auto [b, a] : {std::pair{"x.ab", "Assets/x1.txt"}, {"x.ab", "Assets/x2.txt"}, {"y.ab", "Assets/y.txt"}})
    abm().LoadSingleObject(b, a, [&](Object*) { ++got; });
  ASSERT_TRUE(stepUntil([&] { return got == 3; }));
  LogCapture log;
  abm().DumpAllAssets();
  std::size_t at = 0;
  for (const char* want : {"x.ab", "Assets/x1.txt", "Assets/x2.txt", "\n", "y.ab", "Assets/y.txt", "\n"}) {
    at = lineOf(log, want, at);
    ASSERT_NE(at, std::string::npos) << want;
    ++at;
  }
  EXPECT_EQ(log.lines.size(), 7u);
  LogCapture bundles;
  abm().DumpAllBundles();
  ASSERT_EQ(bundles.lines.size(), 2u);
  EXPECT_NE(bundles.lines[0].second.find("x.ab"), std::string::npos);
  EXPECT_NE(bundles.lines[1].second.find("y.ab"), std::string::npos);
}

// Guards: disposing of a bundle the engine already unloaded crashing or keeping its entry.
TEST_F(ABManagerPathsTest, BundleGoneBeforeDisposeIsAlreadyNull) {
  writeManifest({{"a.ab", {}}});
  writeTextBundle("a.ab");
  loadManifest();
  AssetBundle* a = load("a.ab");
  ASSERT_NE(a, nullptr);
  a->Unload(false);
  LogCapture log;
  abm().DisposeBundle("a.ab", true, false);
  EXPECT_EQ(log.count("Dispose Bundle, abName=a.ab, already null"), 1u);
  EXPECT_TRUE(abm().bundles().empty());
  EXPECT_NE(load("a.ab"), nullptr) << "it loads again";
}

// Guards: a full release (DisposeAllBundleAndRes) leaving anything behind, or a new Init
// not bringing the manifest and its dependencies back.
TEST_F(ABManagerPathsTest, FullReleaseThenInitLoadsAgain) {
  writeManifest({{"b.ab", {}}, {"a.ab", {"b.ab"}}});
  writeTextBundle("a.ab", {"Assets/a.txt"});
  writeTextBundle("b.ab");
  loadManifest();
  Ref<Object> asset;
  abm().LoadSingleObject("a.ab", "Assets/a.txt", [&](Object* o) { asset = o; });
  ASSERT_TRUE(stepUntil([&] { return bool(asset); }));
  abm().SetBundleRefCount("a.ab", 1);
  abm().DisposeAllBundleAndRes();
  EXPECT_FALSE(asset);
  EXPECT_TRUE(abm().assets().empty());
  EXPECT_TRUE(abm().bundles().empty());
  EXPECT_TRUE(abm().pins().empty());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty()) << "the manifest bundle too";
  EXPECT_EQ(ABManifestLoader::Instance().bundle(), nullptr);
  loadManifest();
  ASSERT_NE(load("a.ab"), nullptr);
  EXPECT_EQ(relation("a.ab")->GetDependences(), Names{"b.ab"});
  EXPECT_EQ(relation("b.ab")->GetRefference(), Names{"a.ab"});
}

// Guards: bundles inside the Android package failing with "cannot read the file": the
// manifest, a bundle with its dependency and an asset, read async and at once from "jar" paths.
TEST_F(ABManagerPathsTest, PackageBundlesLoadThroughJarPaths) {
  writeManifest({{"b.ab", {}}, {"ui/a.ab", {"b.ab"}}});
  writeTextBundle("ui/a.ab", {"Assets/a.txt"});
  writeTextBundle("b.ab", {"Assets/b.txt"});
  const fs::path apk = dir / "game.apk";
  {
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const char* f : {"AssetBundles", "ui/a.ab", "b.ab"}) {
      zip_source_t* s = zip_source_file(z, (dir / f).c_str(), 0, -1);
      ASSERT_GE(zip_file_add(z, (std::string("assets/res/") + f).c_str(), s, ZIP_FL_OVERWRITE), 0) << f;
    }
    ASSERT_EQ(zip_close(z), 0);
  }
  for (const char* f : {"AssetBundles", "ui/a.ab", "b.ab"}) fs::remove(dir / f);
  host::ShellSettings settings;
  settings.package = apk.string();
  auto desktop = std::make_shared<host::DesktopShell>(settings, host::DesktopShell::Hooks{});
  host::setShell(desktop);
  // As the client installs it for a shell that names a package.
  engine::setPackageFileReader([desktop](const std::string& path) -> std::optional<std::string> {
    auto entry = host::PackageReader::entryOfJarPath(path);
    return entry ? desktop->package()->read(*entry) : std::nullopt;
  });
  struct Reset {
    ~Reset() {
      engine::setPackageFileReader(nullptr);
      host::setShell(nullptr);
    }
  } reset;
  const std::string res = desktop->package()->assetsRoot() + "/res/";
  FileUtil::Instance().SetResSearchPath({res});

  LogCapture log;
  loadManifest();
  ASSERT_NE(ABManifestLoader::Instance().manifest(), nullptr);
  Ref<Object> asset;
  abm().LoadSingleObject("ui/a.ab", "Assets/a.txt", [&](Object* o) { asset = o; });
  ASSERT_TRUE(stepUntil([&] { return bool(asset); }));
  EXPECT_EQ(dynamic_cast<engine::TextAsset*>(asset.get())->text(), "text of Assets/a.txt");
  EXPECT_EQ(relation("b.ab")->GetRefference(), Names{"ui/a.ab"});
  EXPECT_EQ(relation("ui/a.ab")->GetBundle()->path(), res + "ui/a.ab");
  EXPECT_EQ(log.count("cannot read the file"), 0u);

  abm().DisposeBundle("ui/a.ab", true, false);
  AssetBundle* now = AssetBundle::LoadFromFile(res + "b.ab");
  ASSERT_NE(now, nullptr) << "the reads at once take jar paths too";
  EXPECT_EQ(now->LoadAsset<engine::TextAsset>("Assets/b.txt")->text(), "text of Assets/b.txt");
}
