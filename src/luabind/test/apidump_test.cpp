/*
 * Registers the fixtures and two free functions in a State, lets writeApiDump write them to a
 * temporary directory, and checks the files in two passes. The first takes a few of the .lua files
 * and shows that they hold nothing but comments and still load as Lua. The second looks for exact
 * annotation and Markdown text.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so the substring checks on files without
// an exists check fail on the missing text.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Guards against an API dump that is not a comment-only Lua chunk or misses registrations.
TEST(ApiDumpTest, WritesCommentOnlyAnnotationsAndMarkdown) {
  State s;
  exportFixtures(s);
  // No parameter names are given, so the dump is expected to fall back to p1 and p2, with the
  // optional string shown as "string?".
  Module(s).function("print_value", [](int v, std::optional<std::string>) { return v; }).doc("Echoes v");
  Module(s)
      .overloads(
          "place", [](float x, float y) { return x + y; }, [](const std::string& name) { return float(name.size()); })
      .doc("Places by point or name")
      .overloadParams({{"x", "y"}, {"name"}});
  TempDir tmp;
  const auto& dir = tmp.path;
  writeApiDump(s, dir.string());
  for (const char* name : {"Engine.lua", "Owned.lua", "Manager.lua", "Blur.lua", "globals.lua"}) {
    auto path = dir / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    std::string text = readFile(path);
    std::istringstream lines(text);
    // rfind with position 0 is a starts-with test, so even an indented comment would fail here.
    for (std::string line; std::getline(lines, line);)
      EXPECT_TRUE(line.empty() || line.rfind("--", 0) == 0) << name << ": " << line;
    // With -p luac only parses and writes no output. The tool must be on the path, because a
    // failed launch also gives a nonzero status.
    EXPECT_EQ(std::system(("luac5.4 -p " + path.string()).c_str()), 0) << name;
    // A fresh State has none of the registrations made in s, so the chunk must run without them.
    State loader;
    loader.run(text, "=dump");
  }
  std::string engine = readFile(dir / "Engine.lua");
  EXPECT_THAT(engine, HasSubstr("---@class Engine.Actor : Engine.Thing"));
  EXPECT_THAT(engine, HasSubstr("---@field x number"));
  // One unbroken string, so it also pins the order: doc text, parameters, return type, then the
  // field.
  EXPECT_THAT(engine, HasSubstr("---Blends a towards b by t\n---@param a Engine.Vec2\n---@param b Engine.Vec2\n"
                                "---@param t number\n---@return Engine.Vec2\n"
                                "---@field Lerp fun(a: Engine.Vec2, b: Engine.Vec2, t: number): Engine.Vec2"));
  EXPECT_THAT(engine, HasSubstr("---@field Dot fun(self: Engine.Vec2, p1: Engine.Vec2): number"));
  EXPECT_THAT(readFile(dir / "Blur.lua"), HasSubstr("---@field Gauss integer = 1"));
  EXPECT_THAT(readFile(dir / "Manager.lua"), HasSubstr("---@field Instance Manager"));
  EXPECT_THAT(readFile(dir / "FunctionUtil.lua"),
              HasSubstr("---@field GetPosition fun(p1: Engine.Thing?): number, number, number"));
  EXPECT_THAT(readFile(dir / "globals.lua"), HasSubstr("---@param p2 string?"));
  std::string md = readFile(dir / "api.md");
  EXPECT_THAT(md, HasSubstr("| `Vec2.Lerp` | function | `(a: Engine.Vec2, b: Engine.Vec2, t: number) -> Engine.Vec2` | "
                            "Blends a towards b by t |"));
  EXPECT_THAT(md, HasSubstr("| `print_value` | function | `(p1: integer, p2: string?) -> integer` | Echoes v |"));
  // Overloads whose positions mean different things keep a name list each.
  EXPECT_THAT(md, HasSubstr("| `place` | function | `(x: number, y: number) -> number<br>(name: string) -> number` |"));
  EXPECT_THAT(readFile(dir / "globals.lua"), HasSubstr("---@param x number\n---@param y number\n"));
}

}  // namespace
}  // namespace luabind::test
