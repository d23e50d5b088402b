/*
 * Compares the quick readers for the zip container and the table of contents with what the full
 * readers accept. A quick reader may decline an input, in which case the full one takes over, but
 * it must not give a different answer. The tests therefore separate three outcomes: taken quickly,
 * taken by the full reader, and refused. Damage is made by cutting or flipping bytes of a known
 * good archive, and file reading is checked on its own at the end.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/TocFastReader.h"
#include "engine/assets/ZipReader.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::AssetType;
using engine::Bytes;
using engine::ZipReader;

namespace {

// 604 bytes that are mostly one letter, so the deflated form differs clearly from the plain one.
const Bytes kText = bytesOf(std::string(600, 'q') + "tail");
const Bytes kRaw{0, 1, 2, 3, 250, 251, 252};

// One deflated and one stored entry beside the table of contents.
Bytes plainBundle() {
  engine::BundleToc toc;
  toc.name = "fast/plain.ab";
  toc.assets = {{"Assets/T/a.txt", AssetType::TextAsset, "e/a", {}},
                {"Assets/T/b.bytes", AssetType::TextAsset, "e/b", {}}};
  engine::BundleWriter w(toc);
  w.addEntry("e/a", kText);
  // The false argument stores the bytes uncompressed, which a later test relies on to damage the
  // content directly.
  w.addEntry("e/b", kRaw, false);
  return w.toBytes();
}

// The entry name is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
std::string tocFor(const std::string& entry) {
  return R"({"format": 1, "name": "odd.ab", "assets": [{"name": "Assets/A", "type": "TextAsset", "entry": ")" + entry +
         "\"}]}";
}

}  // namespace

// A damaged archive must be refused or read intact: never read past the buffer, never
// hand out bytes that differ from what was packed.
TEST(BundleFastPath, DamagedArchivesAreRefusedOrReadIntact) {
  const Bytes good = plainBundle();
  // If the undamaged archive did not open, every damaged one could be refused too and the loops
  // below would prove nothing.
  ASSERT_TRUE(ZipReader::open(good).has_value());
  const std::vector<std::pair<std::string, Bytes>> expected = {{"e/a", kText}, {"e/b", kRaw}};
  // Refusing the archive, not finding the entry and failing to read it are all accepted. The one
  // failure is a read that succeeds with different bytes.
  auto check = [&](const Bytes& bytes, const std::string& what) {
    auto zip = ZipReader::open(bytes);
    if (!zip) return;
    for (const auto& [name, want] : expected) {
      const ZipReader::Entry* e = zip->find(name);
      if (!e) continue;
      auto got = zip->read(*e);
      if (got) {
        EXPECT_EQ(*got, want) << what << " " << name;
      }
    }
  };
  // Each cut is copied into a buffer of its own length, so a read past the cut leaves the
  // allocation and a memory checker can see it.
  for (std::size_t n = 0; n < good.size(); ++n) check(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)), "cut");
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The masks flip the lowest bit, the highest bit and all eight bits of the byte.
    for (std::uint8_t mask : {0x01, 0x80, 0xff}) {
      Bytes bad = good;
      bad[i] ^= mask;
      check(bad, "flip at " + std::to_string(i));
    }
  }
}

// Archives outside the quick reader's reach must still load, through the full reader,
// and a damaged asset entry must refuse that asset (entries inflate when first asked for).
TEST(BundleFastPath, UnusualArchivesLoadAndDamagedEntriesRefuse) {
  UnloadAll cleanup;
  // The entry name contains UTF-8 letters beyond ASCII, spelled the same in the table and in the
  // archive; a difference in encoding would leave the asset without its entry.
  const std::string toc = tocFor("e/\xC3\xA9t\xC3\xA9");
  const std::vector<std::pair<std::string, Bytes>> files = {{"bundle.json", bytesOf(toc)},
                                                            {"e/\xC3\xA9t\xC3\xA9", kText}};
  struct Case {
    const char* label;
    Bytes bytes;
    bool quick;
  };
  std::vector<Case> cases = {
      {"utf8-names.ab", zipOf(files, ZIP_CM_DEFLATE, nullptr), true},
      {"stored.ab", zipOf(files, ZIP_CM_STORE, nullptr), true},
      {"comment.ab", zipOf(files, ZIP_CM_DEFLATE, "made by hand"), true},
  };
  // Bzip2 is optional in libzip, and the 1 asks whether it can compress with it. This is the case
  // that the quick reader must decline and the full one load.
  if (zip_compression_method_supported(ZIP_CM_BZIP2, 1))
    cases.push_back({"bzip2.ab", zipOf(files, ZIP_CM_BZIP2, nullptr), false});
  for (const auto& c : cases) {
    EXPECT_EQ(ZipReader::open(c.bytes).has_value(), c.quick) << c.label;
    AssetBundle* b = AssetBundle::LoadFromMemory(c.bytes, c.label);
    ASSERT_NE(b, nullptr) << c.label;
    auto* t = b->LoadAsset<engine::TextAsset>("Assets/A");
    ASSERT_NE(t, nullptr) << c.label;
    EXPECT_EQ(t->bytes(), kText) << c.label;
    // The archives share the bundle name odd.ab, so the next one would be refused as already
    // loaded without this.
    b->Unload(true);
  }
  Bytes damaged = plainBundle();
  // The archive is opened while still whole, just to learn where the data of e/b starts.
  auto zip = ZipReader::open(damaged);
  ASSERT_TRUE(zip.has_value());
  const ZipReader::Entry* last = zip->find("e/b");
  ASSERT_NE(last, nullptr);
  // The entry is stored, so this changes its first content byte from 0 to 0x40. No compressed
  // stream breaks, which leaves the checksum to reveal it.
  damaged[last->dataOffset] ^= 0x40;
  coretest::QuietLog log;
  AssetBundle* b = AssetBundle::LoadFromMemory(damaged, "damaged-entry.ab");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->LoadAsset("Assets/T/b.bytes"), nullptr);
  EXPECT_TRUE(log.has("damaged-entry.ab: entry \"e/b\" is corrupted"));
  // Damage to one entry must not cost the bundle its other assets.
  auto* intact = b->LoadAsset<engine::TextAsset>("Assets/T/a.txt");
  ASSERT_NE(intact, nullptr);
  EXPECT_EQ(intact->bytes(), kText);
  b->Unload(true);
}

// The quick table reader must only answer where the JSON reader answers the same; every
// other table goes to the JSON reader, which still takes the valid ones.
TEST(BundleFastPath, QuickTableReaderTakesOnlyPlainTables) {
  const std::string asset = R"({"name": "Assets/A", "type": "TextAsset", "entry": "e/0"})";
  // quick tells whether the fast reader answers and valid whether the table is acceptable at all.
  // A quick row is also valid, while a row that is valid but not quick must get through the JSON
  // reader. For the repeated key the last value wins, so the name is y.ab. A format of 1.0 is
  // refused although it equals 1.
  struct Case {
    const char* label;
    std::string json;
    bool quick;
    bool valid;
    std::string name;  // of the bundle, when valid
  } cases[] = {
      {"writer", engine::BundleToc{1, "w.ab", {"d.ab"}, {{"Assets/A", AssetType::TextAsset, "e/0", {}}}}.toJson(), true,
       true, "w.ab"},
      {"compact", R"({"format":1,"name":"c.ab","assets":[)" + asset + "]}", true, true, "c.ab"},
      {"utf8", "{\"format\": 1, \"name\": \"\xE5\x9C\xB0.ab\", \"assets\": []}", true, true, "\xE5\x9C\xB0.ab"},
      {"escape", R"({"format": 1, "name": "a\/b.ab", "assets": []})", false, true, "a/b.ab"},
      {"unknown key", R"({"format": 1, "name": "u.ab", "assets": [], "extra": {"x": [1, 2]}})", false, true, "u.ab"},
      {"repeated key", R"({"format": 1, "name": "x.ab", "name": "y.ab", "assets": []})", false, true, "y.ab"},
      {"bom", "\xEF\xBB\xBF{\"format\": 1, \"name\": \"b.ab\", \"assets\": []}", false, true, "b.ab"},
      {"format 2", R"({"format": 2, "name": "f.ab", "assets": []})", false, false, ""},
      {"format 1.0", R"({"format": 1.0, "name": "f.ab", "assets": []})", false, false, ""},
      {"format 10", R"({"format": 10, "name": "f.ab", "assets": []})", false, false, ""},
      {"bad utf8", "{\"format\": 1, \"name\": \"\xC0\xAF\", \"assets\": []}", false, false, ""},
      {"trailing", R"({"format": 1, "name": "t.ab", "assets": []} x)", false, false, ""},
      {"unclosed", R"({"format": 1, "name": "t.ab", "assets": [)", false, false, ""},
      {"empty name", R"({"format": 1, "name": "", "assets": []})", false, false, ""},
      {"no assets", R"({"format": 1, "name": "n.ab"})", false, false, ""},
      {"toc entry",
       R"({"format": 1, "name": "n.ab", "assets": [{"name": "A", "type": "Prefab", "entry": "bundle.json"}]})", false,
       false, ""},
      {"dup asset", R"({"format": 1, "name": "d.ab", "assets": [)" + asset + "," + asset + "]}", false, false, ""},
      {"scene unnamed", R"({"format": 1, "name": "s.ab", "assets": [{"name": "S", "type": "Scene", "entry": "e"}]})",
       false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::TocFastReader::read(c.json).has_value(), c.quick) << c.label;
    // An invalid table must throw; if it parses instead, the check on valid fails right after the
    // call.
    try {
      engine::BundleToc toc = engine::BundleToc::parse(c.json, "t.ab");
      EXPECT_TRUE(c.valid) << c.label;
      EXPECT_EQ(toc.name, c.name) << c.label;
    } catch (const engine::BundleError& e) {
      EXPECT_FALSE(c.valid) << c.label << ": " << e.what();
    }
  }
  // This needs the writer's table to stay first in the list. Writing the result back must give the
  // same text, so no field was dropped or reordered.
  auto quick = engine::TocFastReader::read(cases[0].json);
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(quick->toJson(), cases[0].json);
}

// A bundle file must be read whole; a folder or a missing file must give an error naming it.
TEST(BundleFastPath, ReadFileReadsWholeFilesAndNamesFailures) {
  ScratchDir dir("readfile");
  // 70000 bytes exceed 64 KiB (65536), so a reader that stopped after one block of that size would
  // return too little.
  const std::string big(70000, 'z');
  dir.write("big.bin", big);
  dir.write("empty.bin", "");
  EXPECT_EQ(engine::BundleArchive::readFile(dir.file("big.bin")), bytesOf(big));
  // An empty file is a successful read here; refusing it as a bundle is left to the load.
  EXPECT_TRUE(engine::BundleArchive::readFile(dir.file("empty.bin")).empty());
  // On Linux a folder can be opened for reading and fails at the read itself, so it takes a
  // different path from the missing file.
  for (const std::string& path : {dir.path.string(), dir.file("absent.bin")}) {
    try {
      engine::BundleArchive::readFile(path);
      ADD_FAILURE() << path;
    } catch (const engine::BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}
