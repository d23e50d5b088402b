/*
 * Calls bound C++ functions from Lua and checks which overload an argument list selects, how
 * values convert in both directions, and how failures are reported. The fixture fills a State with
 * the shared exports and a Calc class of small lambdas, so the tests mostly just run Lua snippets.
 * Results come back through eval or a global, while snippets meant to fail go through errorOf and
 * have their message matched by substring.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "luabind/test/Fixtures.h"

namespace luabind::test {
namespace {

using ::testing::HasSubstr;

// Carries no state; it only gives the lambdas registered in SetUp a class to hang on, and they are
// called with a dot, without an instance.
struct Calc {};

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exportFixtures(s);
    Module(s)
        .beginClass<Calc>("Calc")
        .overloads(
            "Pick", [](double) { return std::string("double"); }, [](int) { return std::string("int"); },
            [](std::string_view) { return std::string("string"); }, [](int, int) { return std::string("two"); },
            [](const Vec2&) { return std::string("vec"); })
        .overloads(
            "PickInt", [](int) { return std::string("int"); }, [](double) { return std::string("double"); })
        .function("Opt", [](int a, std::optional<int> b) { return a + b.value_or(100); })
        .function("Risky",
                  [](int v) {
                    // Built before the throw, so unwinding has to destroy it; the exception test
                    // then expects Probe::alive to be back at 0.
                    Probe p;
                    if (v < 0) throw std::runtime_error("negative value");
                    return v;
                  })
        .function("BlurIndex", [](Blur b) { return static_cast<int>(b); })
        .function("Corners",
                  [](bool ok, Vec2& a, Vec2& b) {
                    // Both corners are written whatever ok is. Lua passes only the boolean, since
                    // the two Vec2 references are outputs.
                    a = {1, 2};
                    b = {3, 4};
                    return ok;
                  })
        .function("Sum",
                  [](const std::vector<int>& v) {
                    int n = 0;
                    for (int i : v) n += i;
                    return n;
                  })
        .function("Half", [](int v) { return v / 2; })
        .function("SetValue", [](Owned& o, int v) { o.value = v; })
        .function("InnerOf", [](int v, Inner& out) { out.n = v; })
        .function("Bytes",
                  [](const std::vector<std::uint8_t>& b) { return std::vector<std::uint8_t>(b.rbegin(), b.rend()); })
        .function("Keys",
                  [](const std::map<std::string, int>& m) {
                    std::map<std::string, int> out;
                    for (const auto& [k, v] : m) out[k + "!"] = v * 2;
                    return out;
                  })
        .endClass();
  }
  // Uses EXPECT because a function that returns a value cannot use ASSERT. A missing result is
  // recorded with its code, and T{} lets the test go on.
  template <class T>
  T eval(const std::string& code) {
    auto v = s.eval<T>(code);
    EXPECT_TRUE(v.has_value()) << code;
    return v.value_or(T{});
  }
  State s;
};

// Guards against overloads chosen by anything but count and Lua type, in declaration order.
TEST_F(CallTest, OverloadsFollowCountTypeAndDeclarationOrder) {
  // Pick(1) gives "double" because that overload is declared first and accepts any number. PickInt
  // declares int first, so 1 stops there, while 1.5 has no integer form and moves on to double.
  // Pick(1, 2) is settled by count alone.
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"return Calc.Pick(1)", "double"},          {"return Calc.Pick(1.5)", "double"},
      {"return Calc.PickInt(1)", "int"},          {"return Calc.PickInt(1.5)", "double"},
      {"return Calc.Pick('a')", "string"},        {"return Calc.Pick(1, 2)", "two"},
      {"return Calc.Pick(Engine.Vec2())", "vec"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<std::string>(c.code), c.want) << c.code;
  // The message must list all five candidates in the order they were declared.
  EXPECT_THAT(errorOf(s, "Calc.Pick(true)"),
              HasSubstr("no overload of 'Calc.Pick' takes (boolean); tried (number), (integer), (string), "
                        "(integer, integer), (Engine.Vec2)"));
}

// Guards against out parameters being read from Lua or returned out of order.
TEST_F(CallTest, OutParametersComeBackAfterTheResult) {
  s.setGlobal("t", static_cast<Thing*>(nullptr));
  // makeThing captures this local by reference, so it may only be called while the test body runs.
  Thing thing("a");
  Module(s).function("makeThing", [&thing]() { return &thing; });
  s.run("local x, y, z = FunctionUtil.GetPosition(makeThing()); r = x .. ',' .. y .. ',' .. z", "=t");
  EXPECT_EQ(s.getGlobal<std::string>("r"), "1.0,2.0,3.0");
  // The bound function's own result comes first, then a and b in parameter order. Joined without
  // separators, true, 1.0, 2.0, 3.0 and 4.0 give the expected text.
  s.run("local ok, a, b = Calc.Corners(true); r = tostring(ok) .. a.x .. a.y .. b.x .. b.y", "=t");
  EXPECT_EQ(s.getGlobal<std::string>("r"), "true1.02.03.04.0");
  // A non-const reference to an object (not a plain value) is an argument.
  EXPECT_EQ(eval<int>("local o = Owned(); Calc.SetValue(o, 5); return o.value"), 5);
}

// Guards against an out object of a class passed by reference coming back as a pointer to a
// local that is gone once the call returns.
TEST_F(CallTest, OutObjectOfAReferenceClassIsACopy) {
  // Both results are kept and read after the second call. Sharing one object would make rawequal
  // true and both n equal 2, instead of "false12".
  EXPECT_EQ(eval<std::string>("local a = Calc.InnerOf(1); local b = Calc.InnerOf(2); "
                              "return tostring(rawequal(a, b)) .. a.n .. b.n"),
            "false12");
}

// Guards against argument errors that do not name the function, the position and the expectation.
TEST_F(CallTest, BadArgumentsNameFunctionPositionAndExpectation) {
  // Positions count what the caller wrote: in Vec2():Dot(5) the 5 is argument #1, since self is
  // not counted, while Vec2.Dot(5, ...) reports a bad self. 2^40 is a whole number but does not
  // fit an int, so its message differs from that of 1.5. For a sequence the failing index is named
  // too.
  struct Case {
    const char* code;
    const char* want;
  } cases[] = {
      {"Engine.Vec2.Lerp(Engine.Vec2(), 'x', 0.5)", "t:1: bad argument #2 to 'Vec2.Lerp' (Vec2 expected, got string)"},
      {"Engine.Vec2.Lerp(Engine.Vec2(), Engine.Vec2(), 'abc')",
       "bad argument #3 to 'Vec2.Lerp' (number expected, got string)"},
      {"Engine.Vec2.Lerp(Engine.Vec2())", "bad argument #2 to 'Vec2.Lerp' (Vec2 expected, got no value)"},
      {"Engine.Vec2():Dot(5)", "bad argument #1 to 'Vec2:Dot' (Vec2 expected, got number)"},
      {"Engine.Vec2.Dot(5, Engine.Vec2())", "calling 'Vec2:Dot' on bad self (Vec2 expected, got number)"},
      {"Calc.Half(1.5)", "bad argument #1 to 'Calc.Half' (number has no integer representation)"},
      {"Calc.Half(2^40)", "bad argument #1 to 'Calc.Half' (integer out of range)"},
      {"Calc.Sum({1, 'x'})", "bad argument #1 to 'Calc.Sum' (number expected, got string at [2])"},
      {"Engine.Vec2().x = 'no'", "bad value for 'Vec2.x' (number expected, got string)"},
      {"Engine.Vec2().nope = 1", "'Vec2' has no field 'nope'"},
  };
  for (const auto& c : cases) EXPECT_THAT(errorOf(s, c.code), HasSubstr(c.want)) << c.code;
}

// Guards against a C++ exception unwinding through Lua or skipping destructors.
TEST_F(CallTest, CppExceptionBecomesLuaErrorAfterDestructorsRan) {
  // pcall keeps the error inside Lua, so the chunk goes on to Risky(7), which shows that the
  // function still works after a throw.
  s.run("ok, msg = pcall(Calc.Risky, -1); good = Calc.Risky(7)", "=t");
  EXPECT_EQ(s.getGlobal<bool>("ok"), false);
  EXPECT_THAT(s.getGlobal<std::string>("msg").value_or(""), HasSubstr("negative value"));
  EXPECT_EQ(s.getGlobal<int>("good"), 7);
  EXPECT_EQ(Probe::alive, 0);
}

// Guards against optional trailing arguments, enum integers and sequences being refused.
TEST_F(CallTest, OptionalArgumentsEnumsAndSequences) {
  // With b left out, value_or supplies 100, giving 1 + 100 = 101.
  EXPECT_EQ(eval<int>("return Calc.Opt(1)"), 101);
  EXPECT_EQ(eval<int>("return Calc.Opt(1, 2)"), 3);
  // A plain integer is accepted where the C++ parameter is an enum.
  EXPECT_EQ(eval<int>("return Calc.BlurIndex(2)"), 2);
  EXPECT_EQ(eval<int>("return Calc.BlurIndex(Blur.Gauss)"), 1);
  EXPECT_EQ(eval<int>("return Blur.Box"), 2);
  EXPECT_EQ(eval<int>("return Calc.Sum({1, 2, 3})"), 6);
  // The explicit length of 3 keeps the zero byte in the middle; built from the literal alone, the
  // expected string would end after "b".
  EXPECT_EQ(eval<std::string>("return Calc.Bytes('a\\0b')"), std::string("b\0a", 3));
  // Each value is doubled and each key gains "!", so the sum is 2 + 4 = 6.
  EXPECT_EQ(eval<int>("local m = Calc.Keys({a = 1, b = 2}); return m['a!'] + m['b!']"), 6);
}

}  // namespace
}  // namespace luabind::test
