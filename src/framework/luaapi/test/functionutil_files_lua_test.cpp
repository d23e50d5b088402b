// FunctionUtil's files, folders, zip extraction over frames and gzip, driven from Lua on the client's whole
// export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/FileBytes.h"
#include "framework/boot/TaskProxy.h"
#include "framework/files/test/ZipTestSupport.h"
#include "framework/luaapi/FunctionUtilFiles.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using namespace ziptest;
using ::testing::HasSubstr;

class FunctionUtilFilesLua : public ToolboxTest {
 protected:
  FunctionUtilFilesLua() {
    TaskProxy::ResetForTests();
    FunctionUtilFiles::ResetForTests();
    lua.setGlobal("DIR", s.root.string());
  }
  ~FunctionUtilFilesLua() override {
    engine::setPackageFileReader({});
    FunctionUtilFiles::ResetForTests();
    TaskProxy::ResetForTests();
  }
  // Open descriptors of this process that name the file.
  static int openCount(const std::string& path) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
      std::error_code link;
      if (fs::read_symlink(e.path(), link) == path) ++n;
    }
    return n;
  }
  Scratch s;
  LogCapture log;
};

// Guards against byte-order marks kept in the text or ignored, "jar:" addresses read as files (or with a "file://"
// put before them), and the folder functions raising where they must not or staying quiet where they must raise.
TEST_F(FunctionUtilFilesLua, FilesAndFolders) {
  writeFile(s / "plain.txt", "plain \xc3\xa9");
  writeFile(s / "utf8.txt", "\xEF\xBB\xBFwith mark");
  writeFile(s / "utf16le.txt", std::string("\xFF\xFEh\0i\0\xe9\0", 8));
  writeFile(s / "utf16be.txt", std::string("\xFE\xFF\0h\0i\xd8\x3d\xde\x00", 10));
  writeFile(s / "utf32le.txt", std::string("\xFF\xFE\0\0A\0\0\0", 8));
  engine::setPackageFileReader([](const std::string& path) -> std::optional<std::string> {
    if (path == "jar:file:///data/app/base.apk!/assets/res/a.txt") return std::string("from the package");
    return std::nullopt;
  });
  run(R"(
    local F = FunctionUtil
    texts = {}
    for _, name in ipairs({"plain", "utf8", "utf16le", "utf16be", "utf32le"}) do
      texts[name] = F.ReadAllText(DIR .. "/" .. name .. ".txt")
    end
    jar = F.ReadAllText("jar:file:///data/app/base.apk!/assets/res/a.txt")
    F.CreateDirectory(DIR .. "/a/b/c")
    made = F.DirectoryExists(DIR .. "/a/b/c") and not F.FileExists(DIR .. "/a/b/c")
    F.DeleteFile(DIR .. "/none.txt")
    F.DeleteFile(DIR .. "/nofolder/none.txt")
    F.DeleteFile(DIR .. "/plain.txt")
    deleted = not F.FileExists(DIR .. "/plain.txt") and F.FileExists(DIR .. "/utf8.txt")
  )");
  EXPECT_EQ(eval<std::string>("return texts.plain"), "plain \xc3\xa9");
  EXPECT_EQ(eval<std::string>("return texts.utf8"), "with mark");
  EXPECT_EQ(eval<std::string>("return texts.utf16le"), "hi\xc3\xa9");
  EXPECT_EQ(eval<std::string>("return texts.utf16be"), "hi\xf0\x9f\x98\x80");
  EXPECT_EQ(eval<std::string>("return texts.utf32le"), "A");
  EXPECT_EQ(eval<std::string>("return jar"), "from the package");
  EXPECT_TRUE(check("made and deleted"));
  EXPECT_THAT(errorOf("FunctionUtil.ReadAllText(DIR .. '/missing.txt')"), HasSubstr("missing.txt"));
  EXPECT_THAT(errorOf("FunctionUtil.ReadAllText('jar:file:///data/app/base.apk!/assets/none')"), HasSubstr("none"));
  EXPECT_THAT(errorOf("FunctionUtil.DirectoryDelete(DIR .. '/a', false)"), HasSubstr("a"));
  EXPECT_TRUE(check("FunctionUtil.DirectoryExists(DIR .. '/a/b/c')"));
  run("FunctionUtil.DirectoryDelete(DIR .. '/a', true)");
  EXPECT_TRUE(check("not FunctionUtil.DirectoryExists(DIR .. '/a')"));
  EXPECT_THAT(errorOf("FunctionUtil.DirectoryDelete(DIR .. '/a', true)"), HasSubstr("No such file"));
  EXPECT_THAT(errorOf("FunctionUtil.DeleteFile(DIR)"), HasSubstr("folder"));
  writeFile(s / "blocker", "x");
  EXPECT_THAT(errorOf("FunctionUtil.CreateDirectory(DIR .. '/blocker/sub')"), HasSubstr("blocker"));
}

// Guards against CopyDirectory from a missing source passing quietly, files of existing targets replaced without
// overwrite, or subfolders left behind.
TEST_F(FunctionUtilFilesLua, CopyDirectory) {
  writeFile(s / "src/top.txt", "top");
  writeFile(s / "src/sub/inner.txt", "inner");
  writeFile(s / "src/sub/deeper/leaf.txt", "leaf");
  fs::create_directories(s / "src/empty");
  EXPECT_THAT(errorOf("FunctionUtil.CopyDirectory(DIR .. '/nothing', DIR .. '/dst', true)"),
              HasSubstr("Source directory not found: " + s / "nothing"));
  EXPECT_FALSE(fs::exists(s / "dst"));
  run("FunctionUtil.CopyDirectory(DIR .. '/src', DIR .. '/dst', false)");
  EXPECT_EQ(tree(s.root / "dst"), tree(s.root / "src"));
  writeFile(s / "src/sub/inner.txt", "changed");
  EXPECT_THAT(errorOf("FunctionUtil.CopyDirectory(DIR .. '/src', DIR .. '/dst', false)"), HasSubstr("exists"));
  run("FunctionUtil.CopyDirectory(DIR .. '/src', DIR .. '/dst', true)");
  EXPECT_EQ(readFile(s / "dst/sub/inner.txt"), "changed");
  // A folder that links back into the copy is an error, not an endless copy.
  fs::create_symlink(s / "src", s / "src/sub/loop");
  EXPECT_THAT(errorOf("FunctionUtil.CopyDirectory(DIR .. '/src', DIR .. '/dst2', true)"),
              HasSubstr("back into itself"));
}

// Guards against UnZipFile's pace departing from four entries in the first frame and five in each later one,
// progress not rising to the archive's end, complete called early or twice, or a raising callback stopping the
// extraction.
TEST_F(FunctionUtilFilesLua, UnZipTwelveEntriesOverThreeFrames) {
  std::vector<Entry> entries;
  for (int i = 1; i <= 12; ++i) entries.push_back({"f/" + std::to_string(i) + ".txt", "entry " + std::to_string(i)});
  writeZip(s / "twelve.zip", entries);
  run(R"(
    seen, done = {}, 0
    FunctionUtil.UnZipFile(DIR .. "/twelve.zip", DIR .. "/out", function() done = done + 1 end,
      function(p)
        seen[#seen + 1] = p
        if #seen == 2 then error("progress handler failed") end
      end)
  )");
  auto files = [&] {
    int n = 0;
    for (int i = 1; i <= 12; ++i) n += fs::exists(s / ("out/f/" + std::to_string(i) + ".txt"));
    return n;
  };
  EXPECT_EQ(eval<int>("return #seen"), 4);
  EXPECT_EQ(files(), 4);
  engine.step();
  EXPECT_EQ(eval<int>("return #seen"), 9);
  EXPECT_EQ(files(), 9);
  EXPECT_EQ(eval<int>("return done"), 0);
  engine.step();
  EXPECT_EQ(eval<int>("return #seen"), 12);
  EXPECT_EQ(files(), 12);
  EXPECT_EQ(eval<int>("return done"), 1);
  EXPECT_TRUE(
      check("(function() for i = 2, #seen do if seen[i] <= seen[i - 1] then return false end end "
            "return seen[1] > 0 and seen[12] <= 1 and seen[12] > 0.3 end)()"));
  engine.step();
  EXPECT_EQ(eval<int>("return done"), 1);
  EXPECT_EQ(readFile(s / "out/f/12.txt"), "entry 12");
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("progress handler failed"));
  EXPECT_EQ(openCount(s / "twelve.zip"), 0);
}

// Guards against a folder entry creating a file, unsafe entries written, and a missing, cut or corrupt archive
// or a failed write calling complete, leaving the archive open or failing without a line.
TEST_F(FunctionUtilFilesLua, UnZipFoldersAndBadArchives) {
  writeZip(s / "folder.zip", {{"only/", ""}, {"../up.txt", "no"}, {"x/y.txt", "yes"}});
  run("FunctionUtil.UnZipFile(DIR .. '/folder.zip', DIR .. '/fo', function() folderDone = true end)");
  EXPECT_TRUE(check("folderDone"));
  EXPECT_TRUE(fs::is_directory(s / "fo/only"));
  EXPECT_TRUE(fs::is_empty(s / "fo/only"));
  EXPECT_FALSE(fs::exists(s / "up.txt"));
  EXPECT_EQ(readFile(s / "fo/x/y.txt"), "yes");
  EXPECT_EQ(log.count("entry '../up.txt' left out"), 1u);

  run("FunctionUtil.UnZipFile(DIR .. '/none.zip', DIR .. '/o', function() error('no') end)");
  EXPECT_TRUE(log.has("file doesn't exist:" + s / "none.zip"));

  std::string data;
  for (int i = 0; i < 4000; ++i) data += "payload " + std::to_string(i) + "\n";
  std::vector<Entry> entries;
  for (int i = 0; i < 8; ++i) entries.push_back({"e" + std::to_string(i) + ".txt", data});
  writeZip(s / "good.zip", entries);
  std::string good = readFile(s / "good.zip");
  writeFile(s / "cut.zip", good.substr(0, good.size() - 30));
  // Damage the seventh entry's data: six entries come out over two frames, then the error.
  std::string bad = good;
  auto seventh = bad.find("e6.txt");
  bad[seventh + 40] = static_cast<char>(bad[seventh + 40] ^ 0x5a);
  writeFile(s / "bad.zip", bad);
  for (const char* name : {"cut.zip", "bad.zip"}) {
    const std::string zip = s / name;
    lua.setGlobal("ZIP", zip);
    run("completed = false FunctionUtil.UnZipFile(ZIP, DIR .. '/out_' .. ZIP:sub(-7), function() completed = true "
        "end)");
    for (int i = 0; i < 4; ++i) engine.step();
    EXPECT_FALSE(eval<bool>("return completed")) << name;
    EXPECT_EQ(openCount(zip), 0) << name << " left open";
    EXPECT_EQ(log.count(std::string("UnZipFile: ") + zip), 1u) << name;
  }
  EXPECT_TRUE(fs::exists(s / "out_bad.zip/e5.txt"));
  EXPECT_FALSE(fs::exists(s / "out_bad.zip/e7.txt"));

  // A write that fails (the out folder is a file) ends the task the same way.
  writeFile(s / "blocked", "a file, not a folder");
  run("blockedDone = false FunctionUtil.UnZipFile(DIR .. '/good.zip', DIR .. '/blocked', function() blockedDone = true "
      "end)");
  engine.step();
  EXPECT_FALSE(eval<bool>("return blockedDone"));
  EXPECT_EQ(log.count("UnZipFile: " + s / "blocked"), 1u);
  EXPECT_EQ(openCount(s / "good.zip"), 0);
}

// Guards against gzip from Lua losing bytes (zero bytes and NULs included), bytes that are not gzip passing, and
// the size limit not applying.
TEST_F(FunctionUtilFilesLua, CompressAndDecompress) {
  run(R"(
    empty = FunctionUtil.Compress("")
    binary = string.rep("a\0b\255", 1000)
    back = FunctionUtil.Decompress(FunctionUtil.Compress(binary))
  )");
  EXPECT_TRUE(check("#empty > 0 and empty:byte(1) == 0x1f and empty:byte(2) == 0x8b"));
  EXPECT_TRUE(check("FunctionUtil.Decompress(empty) == ''"));
  EXPECT_TRUE(check("back == binary"));
  EXPECT_THAT(errorOf("FunctionUtil.Decompress('not gzip at all')"), HasSubstr("gzip: incorrect header check"));
  EXPECT_TRUE(check("FunctionUtil.DecompressLimit == 1024 * 1024 * 1024"));
  run("FunctionUtil.DecompressLimit = 100");
  EXPECT_THAT(errorOf("FunctionUtil.Decompress(FunctionUtil.Compress(string.rep('x', 101)))"),
              HasSubstr("expands past the limit of 100 bytes"));
  EXPECT_TRUE(check("#FunctionUtil.Decompress(FunctionUtil.Compress(string.rep('x', 100))) == 100"));
}

}  // namespace
}  // namespace vastmoor::testing
