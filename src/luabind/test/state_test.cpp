/*
 * Exercises a State directly: running chunks in an environment, resolving modules through require,
 * refusing binary chunks, and comparing leak records. Each test builds its own State, so replaced
 * metatables, loaders and globals do not carry over to the next. Tests that need files on disk put
 * them in a TempDir.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Guards against chunks ignoring their environment or errors coming back without the Lua message.
TEST(StateTest, ChunksRunInTheirEnvironmentAndReportErrors) {
  State s;
  Ref env = s.newTable();
  Ref meta = s.newTable();
  // Reads that miss in env fall through to the globals, which is how the chunk finds string.rep.
  // Writes have no such route and stay in env.
  s.setField(meta, "__index", s.globals());
  s.setMetatable(env, meta);
  // env still holds the table as its metatable, so dropping the C++ reference does not lose it.
  meta.release();
  s.run("x = 1; y = string.rep('a', 2)", "chunk", &env);
  EXPECT_EQ(s.getGlobal<int>("x"), std::nullopt);
  s.run("z = 3", "chunk");
  EXPECT_EQ(s.getGlobal<int>("z"), 3);
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"x = = 1", "[string \"chunk\"]:1: unexpected symbol near '='"},
      {"error('boom')", "[string \"chunk\"]:1: boom"},
      {"\x1bLua", "attempt to load a binary chunk"},
  };
  // The cases cover a syntax error, a runtime error and a chunk that opens with the binary
  // signature. Reaching ADD_FAILURE means run returned without throwing.
  for (const auto& c : cases) {
    try {
      s.run(c.code, "chunk");
      ADD_FAILURE() << c.code;
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.want));
      EXPECT_THAT(e.what(), Not(HasSubstr("stack traceback")));
    }
  }
  // __newindex fires only for keys not yet in _G, so both names set below must be new. The
  // metatable stays in place, which is why this comes last.
  s.run("setmetatable(_G, {__newindex = function(t, k) error('strict: ' .. k) end})", "=t");
  EXPECT_THROW(s.setGlobal("blocked", 1), Error);
  EXPECT_THROW(s.setGlobal("print_debug", static_cast<lua_CFunction>([](lua_State*) { return 0; })), Error);
}

// Guards against require reaching past the loaders: stray files from package.path (the working
// folder, the system Lua folders), native libraries, or a not-found list naming system paths.
TEST(StateTest, ModulesComeOnlyFromPreloadAndTheLoaders) {
  State s;
  TempDir tmp;
  const auto& dir = tmp.path;
  // The same module name exists on disk and in the first loader, so a result of "file" would show
  // that package.path was searched.
  std::ofstream(dir / "both.lua") << "return 'file'";
  std::ofstream(dir / "stray.lua") << "return 'file'";
  s.run("package.path = '" + (dir / "?.lua").string() + "'", "=t");
  int calls = 0;
  s.addLoader([&](std::string_view name) -> std::optional<std::string> {
    ++calls;
    if (name == "both") return "return 'loader'";
    if (name == "broken") return "return = 1";
    return std::nullopt;
  });
  // The second callback supplies the lines this loader adds to the not-found message; the first
  // loader has none and gets a generic line.
  s.addLoader([](std::string_view name) -> std::optional<std::string> {
                if (name == "second") return "return 'second'";
                return std::nullopt;
              },
              [](std::string_view name) {
                return std::vector<std::string>{"no file 'one/" + std::string(name) + ".lua'", "no bundle entry"};
              });
  EXPECT_EQ(s.eval<std::string>("return require 'both'"), "loader");
  EXPECT_EQ(s.eval<std::string>("return require 'second'"), "second");
  // require returns a cached module from package.loaded, so the entry is cleared to force a new
  // search, which must try preload before the loaders.
  s.run("package.loaded.both = nil; package.preload.both = function() return 'preload' end", "=t");
  EXPECT_EQ(s.eval<std::string>("return require 'both'"), "preload");
  EXPECT_EQ(s.eval<std::string>("return package.path .. '|' .. package.cpath .. '|' .. type(package.loadlib)"),
            "||nil");
  // Set again after the loaders came: still no file searcher reads it.
  s.run("package.path = '" + (dir / "?.lua").string() + ";./?.lua'", "=t");
  for (const char* name : {"stray", "missing"}) {
    std::string missing = errorOf(s, std::string("require '") + name + "'");
    auto preload = missing.find(std::string("no field package.preload['") + name + "']");
    auto ours = missing.find(std::string("no module '") + name + "' in the registered loader");
    auto second = missing.find(std::string("no file 'one/") + name + ".lua'\n\tno bundle entry");
    EXPECT_THAT(missing, HasSubstr(std::string("module '") + name + "' not found"));
    // npos is the largest value, so the chain of comparisons with the last check proves that all
    // three parts were found, in search order.
    EXPECT_TRUE(preload < ours && ours < second && second != std::string::npos) << missing;
    for (const char* outside : {dir.c_str(), "./?", ".so", "/usr/"}) EXPECT_THAT(missing, Not(HasSubstr(outside)));
  }
  // A loader that returns source that does not compile ends the search with an error instead of
  // counting as not found.
  EXPECT_THAT(errorOf(s, "require 'broken'"), HasSubstr("error loading module 'broken' from the registered loader"));
  // The first loader was asked for both, second, stray, missing and broken. The repeated require
  // of both was answered by preload and never got there.
  EXPECT_EQ(calls, 5);
}

// Guards against precompiled chunks getting past the text-only loaders through the base library.
TEST(StateTest, BinaryChunksAreRefusedByEveryLoader) {
  State s;
  TempDir tmp;
  const std::string bin = (tmp.path / "f.luac").string(), text = (tmp.path / "f.lua").string();
  // Opened in binary mode so that the dumped bytes reach the file unchanged.
  s.run("local f = io.open('" + bin + "', 'wb') f:write(string.dump(function() return 1 end)) f:close()", "=t");
  // Returning the varargs after 2 lets the checks below see which arguments the chunk received.
  std::ofstream(text) << "return 2, ...";
  const struct {
    const char* code;
    const char* want;
  } cases[] = {
      {"local f, e = load(string.dump(function() end)) return tostring(f) .. ' ' .. e", "nil"},
      {"local f, e = load(string.dump(function() end), 'x', 'b') return tostring(f) .. ' ' .. e", "nil"},
      {"local f, e = loadfile(BIN) return tostring(f) .. ' ' .. e", "nil"},
      {"local f, e = loadfile(BIN, 'bt') return tostring(f) .. ' ' .. e", "nil"},
      {"local ok, e = pcall(dofile, BIN) return tostring(ok) .. ' ' .. e", "false"},
  };
  s.setGlobal("BIN", bin);
  s.setGlobal("TEXT", text);
  for (const auto& c : cases) {
    std::string got = s.eval<std::string>(c.code).value_or("");
    EXPECT_THAT(got, ::testing::StartsWith(c.want)) << c.code;
    EXPECT_THAT(got, HasSubstr("attempt to load a binary chunk (mode is 't')")) << c.code;
  }
  // Text still loads, with its arguments as given.
  EXPECT_EQ(s.eval<int>("return load('return 3')()"), 3);
  EXPECT_EQ(s.eval<int>("return load('return x', 'n', 'bt', {x = 4})()"), 4);
  // An explicit nil environment must differ from an omitted one: looking up x then indexes nil,
  // and pcall returns false.
  EXPECT_EQ(s.eval<std::string>("return tostring(pcall(load('return x', 'n', 't', nil)))"), "false");
  // The chunk returns 2 and 5, and select(2, ...) drops the first.
  EXPECT_EQ(s.eval<int>("return select(2, loadfile(TEXT)(5))"), 5);
  EXPECT_EQ(s.eval<int>("return dofile(TEXT)"), 2);
}

// Guards against a leak check that misses new reachable tables or reports released ones.
TEST(StateTest, LeakCheckFindsNewGlobalsAndRegistryRefs) {
  State s;
  s.run("existing = {1, 2}", "=t");
  // Taken after existing is made, so that table belongs to the baseline and only what is added to
  // it later counts.
  LeakRecord start = s.startLeakCheck();
  EXPECT_EQ(start.potentialLeakCount, 0);
  s.run("leakedTable = {inner = {}}; local temp = {}; temp = nil; existing[3] = function() end", "=t");
  Ref held = s.newTable();
  Ref released = s.newTable();
  released.release();
  LeakRecord now = s.evaluateLeakCheck(start);
  std::string report = s.renderLeakReport(now, 10);
  // The four are leakedTable, its inner table, the function in existing[3] and the table held by
  // the registry. temp and released were let go before the check.
  EXPECT_EQ(now.potentialLeakCount, 4) << report;
  EXPECT_THAT(report, HasSubstr("table _G.leakedTable (1 entries)"));
  EXPECT_THAT(report, HasSubstr("  table _G.leakedTable.inner"));
  EXPECT_THAT(report, HasSubstr("function _G.existing[3]"));
  EXPECT_THAT(report, HasSubstr("table registry[" + std::to_string(held.id()) + "]"));
  // inner sits one level below leakedTable, so a limit of one level leaves it out and counts it.
  EXPECT_THAT(s.renderLeakReport(now, 1), HasSubstr("1 more deeper than 1 levels"));
  s.run("leakedTable = nil; existing[3] = nil", "=t");
  held.release();
  // Compared with now instead of start, so the check asks only for growth since the last record.
  LeakRecord later = s.evaluateLeakCheck(now);
  EXPECT_EQ(later.potentialLeakCount, 0) << s.renderLeakReport(later, 10);
}

}  // namespace
}  // namespace luabind::test
