/*
 * Writes bundles with the packer's writer, or raw zip archives where the writer could not produce
 * the case, and loads them from a file or from memory. The checks cover names, contents, refusals,
 * lifetimes, the inflate limit and heap use. Loaded bundles sit in a process-wide registry that
 * refuses the same bundle name twice, so the tests hold an UnloadAll, whose destructor empties the
 * registry even when an assertion ends the test early.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::AssetType;

namespace {

// Holds a text asset, a binary asset and a scene. The binary one begins with a zero byte and ends
// with 255, so treating it as a C string would lose data.
engine::Bytes sample(const std::string& name = "ui/main.ab") {
  return bundleBytes(name, {{"Assets/Game/Data/a.txt", AssetType::TextAsset, bytesOf("alpha"), {}},
                            {"Assets/Game/Data/b.bytes", AssetType::TextAsset, engine::Bytes{0, 1, 2, 255}, {}},
                            {"Assets/Game/Scenes/7.scene.json", AssetType::Scene, bytesOf("{}"), "7"}});
}

}  // namespace

// The writer's archive read back by the engine loses or renames nothing.
TEST(BundleContainer, RoundTripThroughWriterAndReader) {
  UnloadAll cleanup;
  ScratchDir dir("roundtrip");
  engine::packfiles::write(dir.path / "main.ab", sample());
  AssetBundle* b = AssetBundle::LoadFromFile(dir.file("main.ab"));
  ASSERT_NE(b, nullptr);
  // The name comes from the table of contents, not from the file, which is called main.ab here.
  EXPECT_EQ(b->name(), "ui/main.ab");
  // Scenes are left out of the asset names and listed by their own call.
  EXPECT_EQ(b->GetAllAssetNames(), (std::vector<std::string>{"Assets/Game/Data/a.txt", "Assets/Game/Data/b.bytes"}));
  EXPECT_EQ(b->GetAllScenePaths(), std::vector<std::string>{"Assets/Game/Scenes/7.scene.json"});
  // Lookup ignores case when no name matches exactly.
  EXPECT_TRUE(b->Contains("assets/game/data/A.TXT"));
  auto* a = b->LoadAsset<engine::TextAsset>("Assets/Game/Data/a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "alpha");
  // A repeated load returns the object already handed out.
  EXPECT_EQ(b->LoadAsset("Assets/Game/Data/a.txt"), a);
  EXPECT_EQ(b->LoadAsset<engine::TextAsset>("Assets/Game/Data/b.bytes")->bytes(), (engine::Bytes{0, 1, 2, 255}));
  EXPECT_EQ(b->LoadAsset("Assets/Game/Data/missing.txt"), nullptr);
}

// A damaged file must give a null bundle and an error naming the file, never a crash.
TEST(BundleContainer, MalformedFilesGiveNullAndNameTheFile) {
  UnloadAll cleanup;
  const engine::Bytes good = sample();
  // A zip archive keeps its directory at the end, so the first half has entries but no index to
  // find them.
  engine::Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // XOR with a nonzero value changes every byte it touches, so the damage cannot leave the data as
  // it was.
  engine::Bytes flipped = good;
  // Inside the first entry's compressed data, past its 30-byte local header and name.
  for (std::size_t i = 60; i < 90 && i < flipped.size(); ++i) flipped[i] ^= 0x5a;
  // The label is both the file name written to disk and the text the log must contain, so it has
  // to be unique enough to be recognised in a message.
  struct Case {
    const char* label;
    engine::Bytes bytes;
  } cases[] = {
      {"empty.ab", {}},
      {"text.ab", bytesOf("this is not a zip archive at all")},
      {"truncated.ab", truncated},
      {"flipped.ab", flipped},
      {"nameless.ab", bundleBytes("", {})},
      {"notoc.ab", zipOf({{"x.txt", "1"}})},
      {"badjson.ab", zipOf({{"bundle.json", "{\"format\": 1, "}})},
      {"future.ab", zipOf({{"bundle.json", R"({"format": 9, "name": "a", "assets": []})"}})},
      {"noentry.ab", zipOf({{"bundle.json", R"({"format": 1, "name": "a", "assets": [
          {"name": "A", "type": "TextAsset", "entry": "gone"}]})"}})},
      {"badtype.ab", zipOf({{"bundle.json", R"({"format": 1, "name": "a", "assets": [
          {"name": "A", "type": "Sprite", "entry": "x"}]})"},
                            {"x", "1"}})},
      // Bundle names resolve under the resource folders and must stay there.
      {"dotdot.ab", bundleBytes("../x.ab", {})},
      {"absolute.ab", bundleBytes("/var/x.ab", {})},
      {"emptysegment.ab", bundleBytes("ui//x.ab", {})},
      {"outsidedep.ab", zipOf({{"bundle.json", R"({"format": 1, "name": "a.ab",
          "dependencies": ["../../../../var/x/outside.ab"], "assets": []})"}})},
  };
  ScratchDir dir("malformed");
  for (const auto& c : cases) {
    // Made anew for each file, before the load whose messages it is asked about.
    coretest::QuietLog log;
    engine::packfiles::write(dir.path / c.label, c.bytes);
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.file(c.label)), nullptr) << c.label;
    EXPECT_TRUE(log.has(c.label)) << c.label;
  }
  coretest::QuietLog log;
  EXPECT_EQ(AssetBundle::LoadFromFile(dir.file("absent.ab")), nullptr);
  EXPECT_TRUE(log.has("absent.ab"));
}

// A second load of a loaded file, or of another file with the same bundle name, fails.
TEST(BundleContainer, LoadingTheSameBundleTwiceFails) {
  UnloadAll cleanup;
  ScratchDir dir("twice");
  engine::packfiles::write(dir.path / "a.ab", sample("same.ab"));
  engine::packfiles::write(dir.path / "copy.ab", sample("same.ab"));
  AssetBundle* first = AssetBundle::LoadFromFile(dir.file("a.ab"));
  ASSERT_NE(first, nullptr);
  coretest::QuietLog log;
  // The same path is refused first, then a different path whose table carries the same bundle
  // name.
  EXPECT_EQ(AssetBundle::LoadFromFile(dir.file("a.ab")), nullptr);
  EXPECT_EQ(AssetBundle::LoadFromFile(dir.file("copy.ab")), nullptr);
  EXPECT_TRUE(log.has("already loaded"));
  // Unloading frees the bundle name even when its assets are kept, so the copy can now load.
  first->Unload(false);
  EXPECT_NE(AssetBundle::LoadFromFile(dir.file("copy.ab")), nullptr);
}

// Unload(true) must destroy what the bundle handed out; Unload(false) must leave it usable.
TEST(BundleContainer, UnloadDestroysHandedOutAssetsOnlyWhenAsked) {
  UnloadAll cleanup;
  // Both passes load a bundle of the same name, so the second one also depends on the first having
  // unregistered it.
  for (bool destroy : {true, false}) {
    // A Ref turns false once its object is destroyed, which lets the test ask about the bundle and
    // the asset after the unload; a raw pointer would dangle.
    engine::Ref<AssetBundle> b = AssetBundle::LoadFromMemory(sample(), "mem.ab");
    ASSERT_TRUE(b);
    engine::Ref<engine::TextAsset> a = b->LoadAsset<engine::TextAsset>("Assets/Game/Data/a.txt");
    ASSERT_TRUE(a);
    b->Unload(destroy);
    EXPECT_FALSE(b);
    EXPECT_EQ(static_cast<bool>(a), !destroy);
    if (a) {
      EXPECT_EQ(a->text(), "alpha");
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    // An asset kept by Unload(false) no longer has a loaded bundle to destroy it, so it is
    // released by hand, after which its Ref must turn false too.
    if (a) {
      EXPECT_TRUE(AssetBundle::UnloadAsset(a.get()));
    }
    EXPECT_FALSE(a);
  }
}

// Two names that differ only in case must each load their own asset, not both the first.
TEST(BundleContainer, ExactNameWinsOverCaseInsensitiveMatch) {
  UnloadAll cleanup;
  engine::Ref<AssetBundle> b = AssetBundle::LoadFromMemory(
      bundleBytes("case.ab", {{"Assets/b.txt", AssetType::TextAsset, bytesOf("lower"), {}},
                              {"Assets/B.txt", AssetType::TextAsset, bytesOf("upper"), {}}}),
      "case.ab");
  ASSERT_TRUE(b);
  // The third name matches neither entry exactly, so the search that ignores case decides, and it
  // takes the entry listed first, "lower".
  const std::pair<const char*, const char*> cases[] = {
      {"Assets/b.txt", "lower"}, {"Assets/B.txt", "upper"}, {"assets/b.TXT", "lower"}};
  for (const auto& [name, text] : cases) {
    auto* a = b->LoadAsset<engine::TextAsset>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->text(), text) << name;
  }
}

// A bundle over the inflate limit must be refused before anything is inflated, with the
// limit named (20 entries were refused as "entry \"e9\" is too large" after inflating half).
TEST(BundleContainer, InflateLimitIsTheBundlesTotalAndNamed) {
  UnloadAll cleanup;
  EXPECT_EQ(engine::BundleArchive::maxInflatedBytes(), engine::BundleArchive::kDefaultMaxInflatedBytes);
  EXPECT_EQ(engine::BundleArchive::kDefaultMaxInflatedBytes, 1ull << 30);
  std::vector<Entry> entries;
  for (int i = 0; i < 20; ++i)
    entries.push_back({"Assets/e" + std::to_string(i), AssetType::TextAsset, engine::Bytes(1000, 'z'), {}});
  const engine::Bytes bytes = bundleBytes("limit.ab", entries);
  // The limit is shared by the whole process, so the destructor puts the default back however the
  // test ends; otherwise later tests would load under a tiny limit.
  struct Limit {
    ~Limit() { engine::BundleArchive::setMaxInflatedBytes(engine::BundleArchive::kDefaultMaxInflatedBytes); }
  } restore;
  // The assets come to 20 * 1000 = 20000 bytes. A limit of 19999 is too small for them alone,
  // 20010 holds them but not the table of contents as well, and 24000 has room for both. The
  // middle case shows that the table counts toward the total.
  const std::uint64_t assets = 20 * 1000;
  for (auto [limit, loads] : {std::pair{assets - 1, false}, {assets + 10, false}, {assets + 4000, true}}) {
    SCOPED_TRACE(limit);
    engine::BundleArchive::setMaxInflatedBytes(limit);
    coretest::QuietLog log;
    AssetBundle* b = AssetBundle::LoadFromMemory(bytes, "limit.ab");
    EXPECT_EQ(b != nullptr, loads);
    if (b) {
      // The last entry is asked for because a running count that went wrong would show there
      // first.
      EXPECT_NE(b->LoadAsset("Assets/e19"), nullptr);
      b->Unload(true);
      continue;
    }
    EXPECT_TRUE(log.has("over the bundle inflate limit (maxInflatedBytes) of " + std::to_string(limit) + " bytes"));
    EXPECT_FALSE(log.has("too large"));
  }
}

namespace {

// Glibc reports ordinary allocations in uordblks and those it maps separately in hblkhd. Large
// buffers usually fall in the second group, so leaving it out would miss the ones measured here.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

// A bundle must cost the memory of the assets asked for: nothing inflated at load, one
// buffer per asset shared with it (a 0.9 MB bundle with one 940 MiB entry peaked at 3.7 GB).
TEST(BundleContainer, EntriesInflateWhenAskedForIntoTheAssetsBuffer) {
  UnloadAll cleanup;
  constexpr std::size_t kEntry = 16u << 20;
  {
    // A probe of 16 MiB must raise the reported use by at least 8 MiB, or the figures are of no
    // use and the test is skipped. Reading an element back keeps the allocation from being
    // optimised away. The block frees the probe before the real baseline is taken.
    const std::size_t without = heapInUse();
    auto probe = std::make_unique<std::vector<std::uint8_t>>(kEntry, 1);
    if (heapInUse() < without + kEntry / 2 || (*probe)[kEntry / 2] != 1)
      GTEST_SKIP() << "the allocator does not report its use (sanitizer build)";
  }
  // Each entry repeats one byte, so the packed bundle stays tiny beside its 48 MiB of contents.
  const engine::Bytes bytes =
      bundleBytes("big.ab", {{"Assets/a.bytes", AssetType::TextAsset, engine::Bytes(kEntry, 7), {}},
                             {"Assets/b.bytes", AssetType::TextAsset, engine::Bytes(kEntry, 8), {}},
                             {"Assets/c.bytes", AssetType::TextAsset, engine::Bytes(kEntry, 9), {}}});
  // Taken after the packed bytes exist, so they do not count as a cost of loading.
  const std::size_t before = heapInUse();
  AssetBundle* b = AssetBundle::LoadFromMemory(bytes, "big.ab");
  ASSERT_NE(b, nullptr);
  EXPECT_LT(heapInUse(), before + kEntry / 4) << "nothing is inflated at load";
  auto* a = b->LoadAsset<engine::TextAsset>("Assets/a.bytes");
  ASSERT_NE(a, nullptr);
  // One asset must add between 16 and 20 MiB. A second copy of it would reach 32 MiB, and
  // inflating the other entries would go past the bound as well.
  EXPECT_GE(heapInUse(), before + kEntry);
  EXPECT_LT(heapInUse(), before + kEntry + kEntry / 4) << "one buffer for the asset, no copy";
  EXPECT_EQ(a->bytes().size(), kEntry);
  // The text view must point into the shared buffer itself; equal contents in another buffer would
  // not do.
  EXPECT_EQ(a->view().data(), reinterpret_cast<const char*>(a->sharedBytes()->data()));
  EXPECT_EQ(a->bytes()[kEntry - 1], 7);
  b->Unload(true);
}
