/*
 * Exercises PlayerPrefs as a store kept in a file: values are set, saved, and read back after a
 * close and reopen or from another process. PlayerPrefs is used through static calls, so a process
 * has one current store, and the fixture opens it on a fresh temporary folder for each test and
 * closes it afterwards. Reads straight after a set show the live state; only reads after a reopen
 * prove what reached the file. The process tests fork a child and judge it by its wait status.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/PlayerPrefs.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;

class SvcPlayerPrefs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vm_prefs_XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the string's own writable buffer;
    // afterwards pattern holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Nothing here creates "sub", so open has to make the missing parent folder itself.
    file_ = dir_ / "sub" / "prefs.sqlite";
    ASSERT_TRUE(PlayerPrefs::open(file_));
  }
  void TearDown() override {
    // Comes before the folder is removed, because close still writes unsaved changes to the file.
    PlayerPrefs::close();
    fs::remove_all(dir_);
  }

  // Runs body in a child process; returns its wait status.
  template <typename Body>
  int inChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
      body();
      // _exit skips destructors and exit handlers. A child that returned normally would go on
      // through the rest of the test and delete the folder its parent is still using.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  fs::path dir_, file_;
  coretest::QuietLog log_;  // from before SetUp to after TearDown
};

const std::vector<std::string>& awkwardKeys() {
  // The keys mix quotes, wildcards, SQL text and multi-byte UTF-8. The NUL key passes its length,
  // 10, because a plain C string would end after "nul".
  static const std::vector<std::string> keys{
      "it's", "say \"hi\"", "ключ", "键🙂", "", "a;DROP TABLE prefs;--", std::string("nul\0inside", 10), "%_*?",
  };
  return keys;
}

// Guards: every kind reads back as stored, and reading a key as another kind gives the default.
TEST_F(SvcPlayerPrefs, KindsAndMismatchedReads) {
  PlayerPrefs::SetInt("i", -7);
  PlayerPrefs::SetFloat("f", 2.5f);
  PlayerPrefs::SetString("s", "text");
  // The first pass reads values just set; the reopen at its end makes the second read the stored
  // kinds as well as the values.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(PlayerPrefs::GetInt("i", 1), -7);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 1), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetString("s", "d"), "text");
    // Kinds are not converted: the stored -7 read as a float gives the default 9.5, and 2.5 read
    // as an int gives 4, not 2.
    EXPECT_EQ(PlayerPrefs::GetFloat("i", 9.5f), 9.5f);
    EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("s", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("f", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("absent", 5), 5);
    EXPECT_TRUE(PlayerPrefs::HasKey("i"));
    EXPECT_FALSE(PlayerPrefs::HasKey("absent"));
    // The second pass reads what the file kept.
    EXPECT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::close();
    ASSERT_TRUE(PlayerPrefs::open(file_));
  }
  // Setting a key as another kind replaces the old entry, so the integer is gone afterwards.
  PlayerPrefs::SetString("i", "now text");
  EXPECT_EQ(PlayerPrefs::GetInt("i", 3), 3);
  EXPECT_EQ(PlayerPrefs::GetString("i"), "now text");
}

// Guards: keys with quotes, unicode and NUL bytes, and extreme floats, survive a reopen.
TEST_F(SvcPlayerPrefs, AwkwardKeysAndValuesSurviveReopen) {
  int n = 0;
  for (const auto& key : awkwardKeys()) {
    PlayerPrefs::SetString(key, key + "'\"value" + std::to_string(n));
    // The suffix gives each key a second entry of another kind. n advances only here, so both
    // entries of a key share one number.
    PlayerPrefs::SetInt(key + "#", n++);
  }
  const float floats[] = {std::numeric_limits<float>::quiet_NaN(),  std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),  -0.0f,
                          std::numeric_limits<float>::denorm_min(), 3.4028235e38f};
  for (size_t i = 0; i < std::size(floats); ++i) PlayerPrefs::SetFloat("float" + std::to_string(i), floats[i]);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::close();
  ASSERT_TRUE(PlayerPrefs::open(file_));
  // Restarts the count so that the reads walk through the same numbers as the writes.
  n = 0;
  for (const auto& key : awkwardKeys()) {
    EXPECT_EQ(PlayerPrefs::GetString(key), key + "'\"value" + std::to_string(n)) << key;
    EXPECT_EQ(PlayerPrefs::GetInt(key + "#", -1), n++) << key;
  }
  // Compares bit patterns because == would fail for NaN, which never equals itself, and would
  // accept 0.0 in place of -0.0.
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(PlayerPrefs::GetFloat("float" + std::to_string(i))),
              std::bit_cast<uint32_t>(floats[i]))
        << i;
}

// Guards: deletes, one by one or all at once, reach the file at Save.
TEST_F(SvcPlayerPrefs, DeletesAreStored) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::SetInt("c", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::DeleteKey("a");
  // Deleting an absent key must do no harm to the save that follows.
  PlayerPrefs::DeleteKey("never there");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::close();
  ASSERT_TRUE(PlayerPrefs::open(file_));
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);

  PlayerPrefs::DeleteAll();
  // Set after DeleteAll but before anything is saved: the pending wipe must take b and c without
  // taking d.
  PlayerPrefs::SetInt("d", 4);
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  PlayerPrefs::close();  // close saves too
  ASSERT_TRUE(PlayerPrefs::open(file_));
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_FALSE(PlayerPrefs::HasKey("c"));
  EXPECT_EQ(PlayerPrefs::GetInt("d"), 4);
}

// Guards: another process reads what one saved, and the first reads what the other saved.
TEST_F(SvcPlayerPrefs, SecondProcessReadsBack) {
  PlayerPrefs::SetInt("from parent", 11);
  PlayerPrefs::SetString("ключ", "значение");
  ASSERT_TRUE(PlayerPrefs::Save());
  // Closed before the fork, so parent and child never share an open store; each opens the file for
  // itself.
  PlayerPrefs::close();
  int status = inChild([&] {
    bool ok = PlayerPrefs::open(file_) && PlayerPrefs::GetInt("from parent") == 11 &&
              PlayerPrefs::GetString("ключ") == "значение";
    PlayerPrefs::SetFloat("from child", 0.25f);
    ok = ok && PlayerPrefs::Save();
    // The exit code carries the verdict, since a failed expectation recorded in the child would
    // not reach the parent's test result.
    _exit(ok ? 0 : 1);  // no close: only Save made it durable
  });
  // The exit code means something only if the child ended normally, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(PlayerPrefs::open(file_));
  EXPECT_EQ(PlayerPrefs::GetFloat("from child"), 0.25f);
}

// Guards: a process killed with SIGKILL right after Save returned loses nothing it saved.
TEST_F(SvcPlayerPrefs, SurvivesKillAfterSave) {
  PlayerPrefs::close();
  int status = inChild([&] {
    PlayerPrefs::open(file_);
    for (int i = 0; i < 500; ++i) PlayerPrefs::SetInt("k" + std::to_string(i), i);
    for (const auto& key : awkwardKeys()) PlayerPrefs::SetString(key, "v");
    PlayerPrefs::Save();
    // The second save changes data the first one stored, so the test covers a delete and an
    // overwrite as well as new keys.
    PlayerPrefs::DeleteKey("k0");
    PlayerPrefs::SetInt("k1", -1);
    PlayerPrefs::Save();
    // SIGKILL cannot be caught, so no handler or destructor gets a chance to write anything more.
    raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_TRUE(PlayerPrefs::open(file_));
  EXPECT_FALSE(PlayerPrefs::HasKey("k0"));
  EXPECT_EQ(PlayerPrefs::GetInt("k1"), -1);
  // Starts at 2 because k0 was deleted and k1 changed. The default -5 matches no stored value, so
  // a lost key shows up.
  for (int i = 2; i < 500; ++i) EXPECT_EQ(PlayerPrefs::GetInt("k" + std::to_string(i), -5), i);
  for (const auto& key : awkwardKeys()) EXPECT_EQ(PlayerPrefs::GetString(key), "v");
}

// Guards: a file that cannot serve gives an error line naming it and a working in-memory store.
TEST_F(SvcPlayerPrefs, UnusableFileFallsBackToMemory) {
  PlayerPrefs::close();
  fs::path junk = dir_ / "junk.sqlite";
  // The temporary stream closes at the end of the statement, so all 4096 bytes are in the file
  // before open sees it.
  std::ofstream(junk) << std::string(4096, 'x');
  fs::path blocked = dir_ / "file" / "prefs.sqlite";
  std::ofstream(dir_ / "file") << "a file where a folder should be";
  // Three ways to be unusable: contents that are no database, a path that is a folder, and a
  // parent that is a plain file.
  for (const fs::path& bad : {junk, dir_, blocked}) {
    log_.lines.clear();
    EXPECT_FALSE(PlayerPrefs::open(bad)) << bad;
    // Stops here unless there is exactly one line, which also keeps lines[0] below valid.
    ASSERT_EQ(log_.lines.size(), 1u) << bad;
    EXPECT_NE(log_.lines[0].find(bad.string()), std::string::npos) << log_.lines[0];
    EXPECT_TRUE(PlayerPrefs::path().empty());
    PlayerPrefs::SetString("k", "kept in memory");
    EXPECT_EQ(PlayerPrefs::GetString("k"), "kept in memory");
    // The value can be read back, but Save must report false because no file stands behind it.
    EXPECT_FALSE(PlayerPrefs::Save());
    PlayerPrefs::close();
  }
  std::ifstream in(junk);
  // The rejected file must keep its contents: neither the failed open nor the later save and close
  // may overwrite it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
}

}  // namespace
