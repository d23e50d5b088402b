/*
 * Checks the texts served by Resources: the version JSON, the built-in Lua chunks, and registered
 * texts laid over them. Chunks are run in an external lua5.4 process fed from temporary files, and
 * what it prints is compared with one expected string per chunk. Registration goes through static
 * calls and outlives the statement that made it, so the last test unregisters what it added.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Resources.h"

namespace {

namespace fs = std::filesystem;
using engine::Resources;

// Runs lua5.4 on a script that receives the chunk text on standard input; nullopt without lua5.4.
std::optional<std::string> runLua(const std::string& chunk, const std::string& script) {
  // A non-zero status means the shell found no lua5.4. Asking first keeps a missing interpreter
  // apart from a script that fails, whose error text is returned as output.
  if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0) return std::nullopt;
  fs::path dir = fs::temp_directory_path();
  // The process id keeps test processes running side by side from overwriting each other's files.
  fs::path chunkFile = dir / ("vm_res_chunk_" + std::to_string(getpid()) + ".lua");
  fs::path scriptFile = dir / ("vm_res_script_" + std::to_string(getpid()) + ".lua");
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before lua5.4 opens it.
  std::ofstream(chunkFile, std::ios::binary) << chunk;
  std::ofstream(scriptFile, std::ios::binary) << script;
  std::string command = "lua5.4 " + scriptFile.string() + " < " + chunkFile.string() + " 2>&1";
  std::string out;
  // If the pipe can't be opened, the result is an empty string and not nullopt, so the caller
  // fails its comparison instead of skipping.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  fs::remove(chunkFile);
  fs::remove(scriptFile);
  return out;
}

// Guards: the "Version" text is a JSON object with the distribution id the hall code parses.
TEST(SvcResources, VersionIsJson) {
  auto text = Resources::loadText("Version");
  ASSERT_TRUE(text);
  auto version = nlohmann::json::parse(*text);
  ASSERT_TRUE(version.is_object());
  EXPECT_EQ(version.at("pkgDistributeId"), 1);
  EXPECT_EQ(version.at("version"), "0.1.0");
}

// Guards: the built-in Lua chunks load in Lua 5.4 and return their tables with working helpers.
TEST(SvcResources, LuaChunksRun) {
  struct Case {
    const char* name;
    const char* script;
    const char* expected;
  };
  // The first script shows that split keeps empty pieces ('a,,b' gives a++b), returns one piece
  // for an empty string, and takes '.' literally, not as a Lua pattern. In the second, progress
  // set to 0.5, 0.2 and then 7 must end at 1.
  const Case cases[] = {
      {"RAZuzuVuzuvor",
       "local m = assert(load(io.read('a')))()\n"
       "io.write(m.name, '|', table.concat(m.split('a,,b', ','), '+'), '|', #m.split('', ','), '|',"
       " m.trim('  x y \\t'), '|', tostring(m.startsWith('abc', 'ab')), tostring(m.endsWith('abc', 'bc')), '|',"
       " m.clamp(5, 0, 3), '|', table.concat(m.split('a.b', '.'), '+'))",
       "RAZuzuVuzuvor|a++b|1|x y|truetrue|3|a+b"},
      {"StartLoading",
       "local s = assert(load(io.read('a')))()\n"
       "s.Show('hi'); s.SetProgress(0.5); s.SetProgress(0.2); s.SetProgress(7)\n"
       "io.write(s.name, '|', s.text, '|', s.progress, '|', tostring(s.IsShowing()))\n"
       "s.Hide(); io.write('|', tostring(s.IsShowing()))",
       "StartLoading|hi|1|true|false"},
  };
  for (const auto& c : cases) {
    auto chunk = Resources::loadText(c.name);
    ASSERT_TRUE(chunk) << c.name;
    auto out = runLua(*chunk, c.script);
    // The skip returns from the whole test, so later cases are not tried either.
    if (!out) GTEST_SKIP() << "lua5.4 is not installed";
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

// Guards: registered texts shadow built-ins and unregistering brings the built-in back.
TEST(SvcResources, RegisteredTextsShadowBuiltins) {
  EXPECT_FALSE(Resources::loadText("NoSuchResource"));
  EXPECT_FALSE(Resources::loadText(""));
  // The length 10 counts the null byte; without it the string would end after "bytes".
  Resources::registerText("Extra", std::string("bytes\0kept", 10));
  Resources::registerText("Version", "{}");
  EXPECT_EQ(*Resources::loadText("Extra"), std::string("bytes\0kept", 10));
  EXPECT_EQ(*Resources::loadText("Version"), "{}");
  auto names = Resources::names();
  // Version is listed once although it is both built in and registered, and the names are expected
  // in sorted order.
  EXPECT_EQ(names, (std::vector<std::string>{"Extra", "RAZuzuVuzuvor", "StartLoading", "Version"}));
  EXPECT_TRUE(Resources::unregisterText("Version"));
  EXPECT_TRUE(Resources::unregisterText("Extra"));
  EXPECT_FALSE(Resources::unregisterText("Extra"));
  EXPECT_NE(*Resources::loadText("Version"), "{}");
  EXPECT_FALSE(Resources::loadText("Extra"));
}

}  // namespace
