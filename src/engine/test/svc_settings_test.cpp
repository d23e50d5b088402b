/*
 * Exercises Settings from its defaults, through JSON given as a string, to files on disk. Two ways
 * of reporting are checked: parse returns an error text that is empty on success, while loadFile
 * returns a bool and writes its complaint to the log, which QuietLog captures for counting. Every
 * test builds its own Settings, so changes made by one input don't reach another test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/Settings.h"

namespace {

using engine::Settings;

// Ends in a slash so that tests can append a file or folder name directly.
const std::string kData = std::string(VM_SOURCE_DIR) + "/src/engine/test/data/";

// Guards: every layer and tag the framework looks up by name exists without a settings file.
TEST(SvcSettings, DefaultsHoldEveryNameInUse) {
  Settings s;
  // Only the presence of these layers matters here, since a missing one gives -1; the numbers of
  // Default and UI are pinned separately below.
  for (const char* layer : {"Default", "UI", "World", "City", "Fight", "Battle", "VUI", "Hidden VUI",
                            "SingleBattleTouchable", "CameraDragLayer"})
    EXPECT_GE(s.NameToLayer(layer), 0) << layer;
  for (const char* tag : {"Untagged", "MainCamera", "CityBuilding", "SingleBattleMap"})
    EXPECT_TRUE(s.isTag(tag)) << tag;
  EXPECT_EQ(s.NameToLayer("Default"), 0);
  EXPECT_EQ(s.NameToLayer("UI"), 5);
  EXPECT_EQ(s.screenWidth(), 1920);
  EXPECT_EQ(s.screenHeight(), 1080);
}

// Guards: names without a layer are -1 and add no bit; bit 31 makes a negative mask as the engine's does.
TEST(SvcSettings, LayerLookupsAndMasks) {
  Settings s;
  // The parsed layers are added to the defaults, which is why Default and UI still count in the
  // masks below.
  ASSERT_EQ(s.parse(R"({"layers": {"31": "Top", "3": "Three"}})"), "");
  struct Case {
    std::vector<std::string> names;
    int mask;
  };
  // Default is bit 0 and UI bit 5, so together they give 1 + 32 = 0x21, with the unknown and empty
  // names adding nothing. Layer 31 sets the sign bit. Naming Three twice still gives 8, because
  // bits are combined and not summed.
  const Case cases[] = {
      {{}, 0},
      {{"Default"}, 1},
      {{"Default", "UI", "nope", ""}, 0x21},
      {{"Top"}, static_cast<int>(0x80000000u)},
      {{"Three", "Three"}, 8},
      {{"world"}, 0},  // names are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(s.GetMask(c.names), c.mask) << c.names.size();
  EXPECT_EQ(s.GetMask({"World", "City"}), (1 << s.NameToLayer("World")) | (1 << s.NameToLayer("City")));
  EXPECT_EQ(s.NameToLayer(""), -1);
  EXPECT_EQ(s.NameToLayer("Nope"), -1);
  // -1 and 32 lie just outside the valid range 0 to 31.
  for (int bad : {-1, 32, 1000}) EXPECT_EQ(s.LayerToName(bad), "") << bad;
  EXPECT_EQ(s.LayerToName(3), "Three");
  // A number in range that has no name gives the same empty string as a number out of range.
  EXPECT_EQ(s.LayerToName(6), "");
  EXPECT_FALSE(s.isTag(""));
}

// Guards: a settings file renames and clears layers, adds tags and sets the screen over the defaults.
TEST(SvcSettings, FileOverDefaults) {
  // Created before the loads so that it catches whatever they log.
  coretest::QuietLog log;
  Settings s;
  EXPECT_FALSE(s.loadFromDataFolder(kData + "no_such_folder"));  // no file: defaults, no complaint
  EXPECT_TRUE(log.lines.empty());
  ASSERT_TRUE(s.loadFile(kData + "svc_settings.json"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(s.NameToLayer("Overworld"), 8);
  // The old name must stop resolving once its layer is renamed, while City, which the file leaves
  // alone, keeps its number.
  EXPECT_EQ(s.NameToLayer("World"), -1);
  EXPECT_EQ(s.NameToLayer("Minimap"), 20);
  EXPECT_EQ(s.NameToLayer("VUI"), -1);
  EXPECT_EQ(s.LayerToName(12), "");
  EXPECT_EQ(s.NameToLayer("City"), 9);
  EXPECT_TRUE(s.isTag("Enemy"));
  EXPECT_TRUE(s.isTag("CityBuilding"));
  // Exactly one entry, so merging the file's tags with the defaults must not leave a duplicate.
  EXPECT_EQ(std::count(s.tags().begin(), s.tags().end(), "MainCamera"), 1);
  EXPECT_EQ(s.screenWidth(), 1280);
  EXPECT_EQ(s.screenHeight(), 720);
  EXPECT_EQ(s.watchdogSeconds(), 30);
  // A second parse works on top of the loaded values. 0.25 is exact in binary, so plain equality
  // is enough.
  EXPECT_EQ(s.parse(R"({"watchdog": 0.25})"), "");
  EXPECT_EQ(s.watchdogSeconds(), 0.25);
}

// Guards: a malformed file is refused whole with an error naming the file, and the defaults stay.
TEST(SvcSettings, MalformedFileKeepsDefaults) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is a fragment searched for in the log line. Several texts pair a valid member
  // with a bad one, such as layer 8 "Mine" beside layer "32", to show that nothing is kept from a
  // refused file. The number 1e999 overflows a double and already fails as JSON, and "City" on
  // layer 16 clashes with its default layer 9.
  const Case cases[] = {
      {"{\"layers\": {\"8\": \"Mine\"}, ", "not valid JSON"},
      {"{\"screen\": {\"width\": 1e999}}", "not valid JSON"},
      {"[]", "expected a JSON object"},
      {"{\"layers\": [\"Default\"]}", "\"layers\" must be an object"},
      {"{\"layers\": {\"8\": \"Mine\", \"32\": \"Far\"}}", "\"32\" is not a layer number from 0 to 31"},
      {"{\"layers\": {\"-1\": \"Neg\"}}", "\"-1\" is not a layer number"},
      {"{\"layers\": {\"08\": \"Zero\"}}", "\"08\" is not a layer number"},
      {"{\"layers\": {\"eight\": \"X\"}}", "\"eight\" is not a layer number"},
      {"{\"layers\": {\"8\": 5}}", "the name of layer 8 must be a string"},
      {"{\"layers\": {\"16\": \"City\"}}", "\"City\" names both layer 9 and layer 16"},
      {"{\"tags\": \"Enemy\"}", "\"tags\" must be an array"},
      {"{\"tags\": [\"Enemy\", \"\"]}", "every tag must be a non-empty string"},
      {"{\"tags\": [3]}", "every tag must be a non-empty string"},
      {"{\"screen\": [1, 2]}", "\"screen\" must be an object"},
      {"{\"screen\": {\"width\": 0}}", "screen \"width\" must be an integer from 1 to 16384"},
      {"{\"screen\": {\"width\": 100, \"height\": 1.5}}", "screen \"height\" must be an integer"},
      {"{\"screen\": {\"height\": 99999999999999999999}}", "screen \"height\" must be an integer"},
      {"{\"screen\": {\"w\": 5}}", "screen: unknown member \"w\""},
      {"{\"watchdog\": -1}", "\"watchdog\" must be a number of seconds from 0 to 1000000"},
      {"{\"watchdog\": \"30\"}", "\"watchdog\" must be a number"},
      {"{\"watchdog\": 1e7, \"tags\": [\"Enemy\"]}", "\"watchdog\" must be a number"},
  };
  std::string file = testing::TempDir() + "svc_settings_case.json";
  for (const auto& c : cases) {
    {
      // The inner scope closes the stream, so the text is on disk before loadFile reads it.
      std::ofstream out(file, std::ios::binary);
      out << c.text;
    }
    // A fresh log and fresh settings for each case make the line count and the default checks
    // belong to that case alone.
    coretest::QuietLog log;
    Settings s;
    EXPECT_FALSE(s.loadFile(file)) << c.text;
    // This has to stop the test on failure, because the checks below index the first line.
    ASSERT_EQ(log.lines.size(), 1u) << c.text;
    EXPECT_NE(log.lines[0].find("settings \"" + file + "\": "), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.message), std::string::npos) << c.text << " -> " << log.lines[0];
    EXPECT_EQ(s.NameToLayer("City"), 9);
    EXPECT_EQ(s.NameToLayer("Mine"), -1);
    EXPECT_FALSE(s.isTag("Enemy"));
    EXPECT_EQ(s.screenWidth(), 1920);
  }
  std::remove(file.c_str());
}

}  // namespace
