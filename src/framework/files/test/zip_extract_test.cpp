// Zip extraction against the zip and unzip tools, and the names, links and damage it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/files/ZipExtract.h"
#include "framework/files/test/ZipTestSupport.h"

namespace vastmoor {
namespace {

using namespace ziptest;
using ::testing::HasSubstr;

std::vector<ZipOutcome> extractAll(const std::string& zipPath, const std::string& outPath) {
  ZipWalk walk = ZipWalk::OpenFile(zipPath);
  ZipOutFolder out(outPath);
  std::vector<ZipOutcome> outcomes;
  ZipEntry e;
  while (walk.Next(e)) outcomes.push_back(ExtractEntry(walk, out, e, 2048));
  return outcomes;
}

// Guards against entry names that reach outside the out folder being accepted, or harmless ones refused.
TEST(ZipEntryPath, NamesBelowTheFolderOnly) {
  using Parts = std::optional<std::vector<std::string>>;
  struct Case {
    const char* name;
    Parts want;
  };
  const Case cases[] = {
      {"a/b.txt", Parts({"a", "b.txt"})},
      {"./a//b", Parts({"a", "b"})},
      {"a/../b", Parts({"b"})},
      {"dir/", Parts({"dir"})},
      {"a/..", Parts(std::vector<std::string>{})},
      {"..a/b..", Parts({"..a", "b.."})},
      {"a\\..\\..\\b", Parts({"a\\..\\..\\b"})},  // one name on this platform, not a step out
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"//x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeEntryPath(c.name), c.want) << c.name;
}

// Guards against extractions that differ from unzip's for what the zip tool writes: folders, empty
// folders and files, stored and deflated entries, nested paths.
TEST(ZipExtractPeer, TreesMatchUnzip) {
  Scratch s;
  const std::string src = s / "src";
  writeFile(src + "/readme.txt", "hello zip\n");
  writeFile(src + "/empty.txt", "");
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
  writeFile(src + "/data/big.txt", big);
  writeFile(src + "/data/deep/er/leaf.bin", std::string("\0\1\2\3\xff", 5));
  fs::create_directories(src + "/emptyfolder");
  writeFile(src + "/stored.bin", big.substr(0, 5000));
  ASSERT_EQ(sh("cd " + quoted(src) + " && zip -q -r ../a.zip . -x stored.bin && zip -q -0 ../a.zip stored.bin"), 0);
  ASSERT_EQ(sh("unzip -v " + quoted(s / "a.zip") + " | grep -q Stored && unzip -v " + quoted(s / "a.zip") +
               " | grep -q Defl"),
            0)
      << "the archive should hold stored and deflated entries";
  ASSERT_EQ(sh("unzip -q " + quoted(s / "a.zip") + " -d " + quoted(s / "theirs")), 0);
  auto outcomes = extractAll(s / "a.zip", s / "ours");
  EXPECT_EQ(tree(s.root / "ours"), tree(s.root / "theirs"));
  EXPECT_EQ(tree(s.root / "ours"), tree(src));
  EXPECT_THAT(outcomes, ::testing::Contains(ZipOutcome::Folder));
  EXPECT_THAT(outcomes, ::testing::Each(::testing::AnyOf(ZipOutcome::Written, ZipOutcome::Folder)));
}

// Guards against zip-slip: names with "../" or absolute names, and symbolic links (as zip --symlinks writes them)
// being created or followed; what unzip extracts of the safe entries is what we extract.
TEST(ZipExtractPeer, SlipCorpusNeverEscapes) {
  Scratch s;
  const std::string outside = s / "outside";
  fs::create_directories(outside);
  const std::string abs = outside + "/absolute.txt";
  writeZip(s / "slip.zip", {{"ok.txt", "fine"},
                            {"../escaped.txt", "climbed"},
                            {"sub/../../escaped2.txt", "climbed"},
                            {"sub/../inside.txt", "stays"},
                            {abs, "absolute"},
                            {"sub/deeper/file.txt", "deep", true}});
  auto outcomes = extractAll(s / "slip.zip", s / "out/ours");
  EXPECT_EQ(outcomes, (std::vector<ZipOutcome>{ZipOutcome::Written, ZipOutcome::Unsafe, ZipOutcome::Unsafe,
                                               ZipOutcome::Written, ZipOutcome::Unsafe, ZipOutcome::Written}));
  EXPECT_FALSE(fs::exists(s / "out/escaped.txt"));
  EXPECT_FALSE(fs::exists(s / "escaped2.txt"));
  EXPECT_FALSE(fs::exists(abs));
  auto ours = tree(s.root / "out/ours");
  EXPECT_EQ(ours, (std::map<std::string, std::string>{{"inside.txt", "file stays"},
                                                      {"ok.txt", "file fine"},
                                                      {"sub", "folder"},
                                                      {"sub/deeper", "folder"},
                                                      {"sub/deeper/file.txt", "file deep"}}));
  // unzip keeps the refused entries too, and drops every ".." step ("sub/../inside.txt" lands in sub/); the rest
  // is the same.
  ours.erase("inside.txt");
  // (Its status says it warned.)
  sh("cd " + quoted(s / "out") + " && mkdir theirs && cd theirs && unzip -q ../../slip.zip");
  auto theirs = tree(s.root / "out/theirs");
  for (const auto& [path, what] : ours) EXPECT_EQ(theirs[path], what) << path;

  // Links as the zip tool stores them: never created, and the file beside them still extracts.
  const std::string linked = s / "linked";
  writeFile(linked + "/real.txt", "real");
  fs::create_symlink(outside, linked + "/toOutside");
  fs::create_symlink("real.txt", linked + "/toReal");
  ASSERT_EQ(sh("cd " + quoted(linked) + " && zip -q --symlinks ../links.zip real.txt toOutside toReal"), 0);
  outcomes = extractAll(s / "links.zip", s / "lnk/ours");
  EXPECT_EQ(outcomes,
            (std::vector<ZipOutcome>{ZipOutcome::Written, ZipOutcome::SymbolicLink, ZipOutcome::SymbolicLink}));
  EXPECT_EQ(tree(s.root / "lnk/ours"), (std::map<std::string, std::string>{{"real.txt", "file real"}}));
  ASSERT_EQ(sh("unzip -q " + quoted(s / "links.zip") + " -d " + quoted(s / "lnk/theirs")), 0);
  EXPECT_EQ(tree(s.root / "lnk/theirs")["toOutside"], "link " + outside) << "unzip should have made the link";
}

// Guards against writing through a symbolic link that already sits in the out folder, as a folder step or as the
// file itself.
TEST(ZipExtract, ExistingLinksAreNotWrittenThrough) {
  Scratch s;
  const std::string out = s / "out", outside = s / "outside";
  fs::create_directories(out);
  fs::create_directories(outside);
  writeFile(outside + "/target.txt", "untouched");
  fs::create_symlink(outside, out + "/dirlink");
  fs::create_symlink(outside + "/target.txt", out + "/filelink");
  writeZip(s / "a.zip",
           {{"dirlink/new.txt", "x"}, {"filelink", "overwritten"}, {"dirlink/", ""}, {"plain/file.txt", "ok"}});
  auto outcomes = extractAll(s / "a.zip", out);
  EXPECT_EQ(outcomes, (std::vector<ZipOutcome>{ZipOutcome::ThroughLink, ZipOutcome::ThroughLink,
                                               ZipOutcome::ThroughLink, ZipOutcome::Written}));
  EXPECT_EQ(tree(outside), (std::map<std::string, std::string>{{"target.txt", "file untouched"}}));
  EXPECT_EQ(readFile(out + "/plain/file.txt"), "ok");
}

// Guards against damaged archives passing as good ones: a cut file, a flipped data byte (deflated or stored) and bytes
// that are no archive at all each raise an error naming the archive.
TEST(ZipExtract, DamageIsAnError) {
  Scratch s;
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "payload " + std::to_string(i) + "\n";
  writeZip(s / "good.zip", {{"a.txt", data}, {"b.txt", data}});
  const std::string good = readFile(s / "good.zip");
  writeFile(s / "cut.zip", good.substr(0, good.size() / 2));
  std::string flipped = good;
  flipped[100] = static_cast<char>(flipped[100] ^ 0x55);  // inside a.txt's deflated data
  writeFile(s / "flipped.zip", flipped);
  writeFile(s / "noise.zip", "this is not an archive at all, just text");
  // A stored entry has only its CRC to tell.
  writeZip(s / "stored.zip", {{"s.txt", data, true}});
  std::string stored = readFile(s / "stored.zip");
  stored[200] = static_cast<char>(stored[200] ^ 1);
  writeFile(s / "storedflip.zip", stored);
  for (const char* name : {"cut.zip", "flipped.zip", "noise.zip", "storedflip.zip"}) {
    try {
      extractAll(s / name, s / (std::string("out_") + name));
      ADD_FAILURE() << name << " extracted without an error";
    } catch (const ZipError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
    }
  }
}

}  // namespace
}  // namespace vastmoor
