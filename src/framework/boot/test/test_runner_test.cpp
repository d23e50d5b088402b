// Guards the test runner's choice of files and its reading of the closing line: a file run
// twice, a pattern silently matching nothing, or a malformed count taken as a pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/boot/TestRunner.h"
#include "framework/test_support/TempPrefs.h"

namespace fs = std::filesystem;

namespace {

// Reduces the found files to their names in the order returned, so the comparison also checks
// order and repeats.
std::vector<std::string> names(const std::vector<vastmoor::TestFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

struct TestFiles : ::testing::Test {
  // The two paths below are built from temp.dir, and members initialise in declaration order, so
  // temp has to stay first.
  vastmoor::testing::TempPrefs temp;
  fs::path data = temp.dir / "data";
  fs::path outside = temp.dir / "mine_test.lua";
  void SetUp() override {
    // Three files end in _test.lua after a real stem and are expected back. The other three are
    // near misses: no suffix, nothing before the suffix, and a further extension after it.
    for (const char* f : {"src/game/b_test.lua", "src/game/a_test.lua", "src/ui/panel_test.lua", "src/game/helper.lua",
                          "src/game/_test.lua", "src/game/notes_test.lua.txt"}) {
      fs::create_directories((data / f).parent_path());
      std::ofstream(data / f) << "-- x\n";
    }
    std::ofstream(outside) << "-- x\n";
  }
};

TEST_F(TestFiles, FindsChoosesAndRefuses) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"src/game/a_test.lua", "src/game/b_test.lua", "src/ui/panel_test.lua"}},
      {{"panel"}, {"src/ui/panel_test.lua"}},
      {{"game/*"}, {"src/game/a_test.lua", "src/game/b_test.lua"}},
      {{"b_*", "game/b*"}, {"src/game/b_test.lua"}},
      {{"src/ui/*", (data / "src/ui/panel_test.lua").string()}, {"src/ui/panel_test.lua"}},
      {{outside.string(), "a_test"}, {outside.generic_string(), "src/game/a_test.lua"}},
  };
  for (const auto& c : cases) {
    // The result is expected sorted by name. The outside file is named by its full path, whose
    // place among the src/ names depends on the temporary directory, so the list is sorted here
    // rather than written in order.
    std::vector<std::string> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(vastmoor::FindTestFiles(data, c.args)), want) << ::testing::PrintToString(c.args);
  }
  EXPECT_THROW(vastmoor::FindTestFiles(data, {"nothing"}), std::runtime_error);
  // One pattern that matches does not excuse another that matches nothing: panel finds a file,
  // *.py does not, and the call still throws.
  EXPECT_THROW(vastmoor::FindTestFiles(data, {"panel", "*.py"}), std::runtime_error);
}

TEST(TestSummary, ReadsOnlyTheExactLine) {
  using P = std::optional<std::pair<int, int>>;
  // Only the bare form counts: a trailing space, a doubled space, a leading zero, a sign or extra
  // text all give nullopt, while zero counts are valid.
  const struct {
    const char* line;
    P want;
  } cases[] = {
      {"3 passed, 1 failed", P({3, 1})},
      {"0 passed, 0 failed", P({0, 0})},
      {"3 passed, 1 failed ", std::nullopt},
      {"3 passed,  1 failed", std::nullopt},
      {"03 passed, 1 failed", std::nullopt},
      {"-1 passed, 0 failed", std::nullopt},
      {"3 passed, 1 failed, 2 skipped", std::nullopt},
      {"passed", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vastmoor::ParseTestSummary(c.line), c.want) << c.line;
}

}  // namespace
