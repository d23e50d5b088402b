#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/anim/AnimationData.h"

namespace vastmoor {
namespace {

using ::testing::HasSubstr;

// Guards against the clip key keeping the model prefix, or names of fewer than three pieces getting a key.
TEST(AnimationTable, ClipKeyFromTheThirdPieceOn) {
  struct Case {
    const char *name, *key;
  } cases[] = {{"a_b_stand", "stand"},
               {"model_variant_attack_2", "attack_2"},
               {"a_b", ""},
               {"stand", ""},
               {"a__b", "b"},
               {"a_b_", ""}};
  for (const auto& c : cases) EXPECT_EQ(ClipKey(c.name), c.key) << c.name;
}

// Guards against the line rule: three fields skipped, loop flags in any case and spacing, later keys replacing.
TEST(AnimationTable, LinesFieldsAndReplacement) {
  auto t =
      ParseAnimationTable("a_b_stand|0|1|True\nx_y_walk|1|2\n\nx_y_run| 1.5 |2.25| FALSE |extra\nq_r_run|3|4|true");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at("stand").startNum, 0.0f);
  EXPECT_EQ(t.at("stand").endNum, 1.0f);
  EXPECT_TRUE(t.at("stand").isLoop);
  EXPECT_EQ(t.at("run").startNum, 3.0f);
  EXPECT_TRUE(t.at("run").isLoop);
  EXPECT_TRUE(ParseAnimationTable("").empty());
}

// Guards against a bad number or loop flag loading as 0 or false instead of failing the table.
TEST(AnimationTable, BadNumberOrLoopFlagFails) {
  struct Case {
    const char *text, *message;
  } cases[] = {
      {"a_b_c|x|1|True", "start \"x\""},         {"a_b_c|0|1.5.2|True", "end \"1.5.2\""}, {"a_b_c|0||True", "end \"\""},
      {"a_b_c|0|inf|True", "end \"inf\""},       {"a_b_c|0|1|Yes", "loop flag \"Yes\""},  {"a_b_c|0|1|", "loop flag"},
      {"ok_a_b|0|1|True\na_b_c|0|1|1", "line 2"}};
  for (const auto& c : cases) {
    try {
      ParseAnimationTable(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

// Guards against the whole-name parse cutting the prefix, dropping the lines before a bad one, or reading past it.
TEST(AnimationTable, WholeNameParseStopsAtABadLine) {
  struct Case {
    const char* text;
    std::size_t kept;
    const char* message;
  } cases[] = {{"model_stand|0|1|True\nwalk|1|2|False", 2, ""},
               {"model_stand|0|1|True\nx|1|bad|True\nlate|0|1|True", 1, "line 2: end \"bad\""},
               {"x|0|1|Yes\nlate|0|1|True", 0, "loop flag \"Yes\""}};
  for (const auto& c : cases) {
    std::string error;
    const auto t = ParseClipTable(c.text, true, &error);
    EXPECT_EQ(t.size(), c.kept) << c.text;
    EXPECT_FALSE(t.count("late")) << c.text;
    if (c.kept) {
      EXPECT_TRUE(t.count("model_stand")) << c.text;
    }
    if (*c.message) {
      EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    } else {
      EXPECT_TRUE(error.empty()) << c.text;
    }
  }
}

}  // namespace
}  // namespace vastmoor
