/*
 * Packs small source folders into bundles, then loads the output through the engine to see that
 * names, dependencies and contents agree. A bundles.json assigns files to bundles by pattern, and
 * $asset references between files turn into dependencies between bundles. The packer also writes a
 * manifest bundle, which the tests load to read the order and the dependency lists. Lua sources go
 * through a packer of their own, which adds a map from module to bundle.
 */
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/LuaBundlePacker.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::BundlePacker;

namespace {

// The packer checks component types against the registry; these fixtures name "T".
class TComponent : public engine::Behaviour {};
struct RegisterT {
  RegisterT() {
    engine::ComponentRegistry::Register("T", [] { return std::make_unique<TComponent>(); });
  }
  // The registry outlives the test, so the type is removed again to keep it out of other tests.
  ~RegisterT() { engine::ComponentRegistry::Unregister("T"); }
};

// a.ab's template uses b.ab's material, whose texture path is in c.ab.
void writeChain(const ScratchDir& d) {
  d.write("c/tex.txt", "texture stand-in");
  d.write("b/m.mat.json", R"({"shader": "Unlit", "textures": {"_MainTex": {"$asset": "Assets/Game/c/tex.txt"}}})");
  d.write(
      "a/p.prefab.json",
      R"({"format": 1, "root": {"name": "P", "components": [{"type": "T", "fields": {"m": {"$asset": "Assets/Game/b/m.mat.json"}}}]}})");
  // The three bundles use three pattern forms, and they are listed with the dependent one first,
  // the reverse of the order expected in the manifest.
  d.write("bundles.json", R"({"format": 1, "bundles": [
    {"name": "a.ab", "assets": ["a/*"]}, {"name": "b.ab", "assets": ["b/*.json"]}, {"name": "c.ab", "assets": ["c/**"]}]})");
}

// Gives null when the manifest bundle does not load. The bundle stays loaded afterwards, so a
// caller needs an UnloadAll in scope.
engine::AssetBundleManifest* loadManifest(const std::string& dir) {
  AssetBundle* m = AssetBundle::LoadFromFile(dir + "/AssetBundles");
  return m ? m->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest") : nullptr;
}

}  // namespace

// References must become dependencies, listed deepest first, with indirect ones included.
TEST(BundlePacker, DependenciesFollowReferencesInManifestOrder) {
  // Declared before the cleanup and so destroyed after it: bundles are unloaded while the type is
  // still registered.
  RegisterT t;
  UnloadAll cleanup;
  ScratchDir src("chain"), out("chainout");
  writeChain(src);
  auto r = BundlePacker::pack(src.path.string(), out.path.string(), {});
  ASSERT_EQ(r.bundles.size(), 3u);
  EXPECT_EQ(r.assets, 3u);
  auto* m = loadManifest(out.path.string());
  ASSERT_NE(m, nullptr);
  // a.ab needs b.ab, which needs c.ab, so loading from left to right meets every dependency before
  // its user.
  EXPECT_EQ(m->GetAllAssetBundles(), (std::vector<std::string>{"c.ab", "b.ab", "a.ab"}));
  EXPECT_EQ(m->GetAllDependencies("a.ab"), (std::vector<std::string>{"c.ab", "b.ab"}));
  EXPECT_EQ(m->GetDirectDependencies("a.ab"), std::vector<std::string>{"b.ab"});
  EXPECT_TRUE(m->GetAllDependencies("c.ab").empty());
  AssetBundle* a = AssetBundle::LoadFromFile(out.file("a.ab"));
  ASSERT_NE(a, nullptr);
  // The bundle's own table names direct dependencies alone; c.ab is reached through b.ab or the
  // manifest.
  EXPECT_EQ(a->toc().dependencies, std::vector<std::string>{"b.ab"});
}

// --hash names must be stem_<32 hex>.ab, match the content, and be what the manifest lists.
TEST(BundlePacker, HashedNamesAreListedInTheManifest) {
  RegisterT t;
  UnloadAll cleanup;
  ScratchDir src("hash"), out("hashout");
  writeChain(src);
  BundlePacker::Options o;
  o.hash = true;
  auto r = BundlePacker::pack(src.path.string(), out.path.string(), o);
  auto* m = loadManifest(out.path.string());
  ASSERT_NE(m, nullptr);
  // The first group is the stem, the second the 32 hex digits of the hash.
  const std::regex form("([abc])_([0-9a-f]{32})\\.ab");
  for (const auto& b : r.bundles) {
    std::smatch hit;
    ASSERT_TRUE(std::regex_match(b.fileName, hit, form)) << b.fileName;
    EXPECT_EQ(hit[1].str() + ".ab", b.name);
    // The hash is recomputed from the file on disk, so it must cover the final bytes exactly as
    // written.
    EXPECT_EQ(hit[2].str(), BundlePacker::md5Hex(engine::packfiles::read(out.path / b.fileName)));
  }
  // Results come in dependency order, so index 2 is a.ab and indexes 0 and 1 are c.ab and b.ab.
  EXPECT_EQ(m->GetAllDependencies(r.bundles[2].fileName),
            (std::vector<std::string>{r.bundles[0].fileName, r.bundles[1].fileName}));
  // With no extension to keep at the end, the hash simply follows the stem.
  EXPECT_EQ(BundlePacker::hashedName("shaders", std::string(32, 'f')), "shaders_" + std::string(32, 'f'));
}

// A description the packer cannot honour must stop it with a message naming the problem.
TEST(BundlePacker, BadDescriptionsAreRefused) {
  RegisterT t;
  // The cases share two prefabs that refer to each other and differ in their bundles.json. Packing
  // both in separate bundles makes a cycle; packing x alone leaves its reference to y without a
  // holder.
  struct Case {
    const char* what;
    const char* bundles;
    const char* expect;
  } cases[] = {
      {"cycle",
       R"({"format": 1, "bundles": [{"name": "x.ab", "assets": ["x/*"]}, {"name": "y.ab", "assets": ["y/*"]}]})",
       "cycle"},
      {"no match", R"({"format": 1, "bundles": [{"name": "x.ab", "assets": ["nothing/*"]}]})", "matches no file"},
      {"twice",
       R"({"format": 1, "bundles": [{"name": "x.ab", "assets": ["x/*"]}, {"name": "z.ab", "assets": ["x/**"]}]})",
       "already"},
      {"escape", R"({"format": 1, "bundles": [{"name": "../x.ab", "assets": ["x/*"]}]})", "relative file name"},
      {"dangling", R"({"format": 1, "bundles": [{"name": "x.ab", "assets": ["x/*"]}]})", "which no bundle holds"},
      {"not json", "{", "not a JSON object"},
  };
  for (const auto& c : cases) {
    ScratchDir src("bad"), out("badout");
    src.write(
        "x/p.prefab.json",
        R"({"format": 1, "root": {"components": [{"type": "T", "fields": {"r": {"$asset": "Assets/Game/y/q.prefab.json"}}}]}})");
    src.write(
        "y/q.prefab.json",
        R"({"format": 1, "root": {"components": [{"type": "T", "fields": {"r": {"$asset": "Assets/Game/x/p.prefab.json"}}}]}})");
    src.write("bundles.json", c.bundles);
    try {
      // Success is the failure here: the line after this call is reached when nothing was thrown.
      BundlePacker::pack(src.path.string(), out.path.string(), {});
      ADD_FAILURE() << c.what << ": packed";
    } catch (const engine::BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Path patterns must not cross folders with "*" and must with "**".
TEST(BundlePacker, GlobPatterns) {
  // A double star may also stand for no folder at all, which is why a/x.png matches the pattern
  // with one between a and x.png. A question mark takes exactly one character, and a pattern must
  // cover the whole path, so x.pngs is not matched by x.png.
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"a/*.png", "a/x.png", true},    {"a/*.png", "a/b/x.png", false}, {"a/**", "a/b/x.png", true},
      {"a/**/x.png", "a/x.png", true}, {"**/x.png", "a/b/x.png", true}, {"a/?.png", "a/xy.png", false},
      {"a/x.png", "a/x.png", true},    {"a/x.png", "a/x.pngs", false},  {"*", "a/x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BundlePacker::globMatch(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

// Lua bundles must hold each file under its module's asset name and a map that finds it.
TEST(LuaBundlePacker, MapNamesEveryModuleAndItsBundle) {
  UnloadAll cleanup;
  ScratchDir src("lua"), out("luaout");
  src.write("Main.lua", "return 1");
  src.write("game/city.lua", "return 2");
  src.write("game/world.lua", "return 3");
  // The 2 is the number of bundles the three files are spread over; the first is named all.ab and
  // the second carries its number.
  auto r = engine::LuaBundlePacker::pack(src.path.string(), out.path.string(), 2);
  ASSERT_EQ(r.bundles, (std::vector<std::string>{"lua/all.ab", "lua/lua_2.ab"}));
  EXPECT_EQ(r.files, 3u);
  AssetBundle* all = AssetBundle::LoadFromFile(out.file("lua/all.ab"));
  AssetBundle* second = AssetBundle::LoadFromFile(out.file("lua/lua_2.ab"));
  ASSERT_TRUE(all && second);
  auto* mapAsset = all->LoadAsset<engine::TextAsset>("Assets/Game/Src/LuaTxt/LuaFileMap.txt");
  ASSERT_NE(mapAsset, nullptr);
  // A lookup takes two steps through the one map: "game.world" gives "2", and "2" gives
  // lua/lua_2.ab. Folder separators become dots in module names, and the numbers are kept as
  // strings, the total included.
  auto map = nlohmann::json::parse(mapAsset->text());
  EXPECT_EQ(map["TotalABNum"], "2");
  EXPECT_EQ(map["1"], "lua/all.ab");
  EXPECT_EQ(map["2"], "lua/lua_2.ab");
  EXPECT_EQ(map["game.world"], "2");
  EXPECT_EQ(map["Main"], "1");
  // The asset name keeps the source path, adding a fixed folder in front and .txt behind. Loading
  // it from the second bundle confirms what the map says.
  auto* world = second->LoadAsset<engine::TextAsset>("Assets/Game/Src/LuaTxt/game/world.lua.txt");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->text(), "return 3");
}
