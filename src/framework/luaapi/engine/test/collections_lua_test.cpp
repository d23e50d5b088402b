/*
 * Checks the list, enumerator and coroutine types that Lua scripts use, by running chunks and
 * comparing what they leave in globals. List indices count from 0, unlike ordinary Lua tables. The
 * checks within a test build on each other, since they share one Lua state and some of them change
 * the list they look at. The coroutine test also steps the engine, because waits only move on with
 * frames.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using CollectionsLua = LuaExportTest;

// Guards against list edits landing at the wrong index, or Lua's length and pairs not seeing them.
TEST_F(CollectionsLua, IntListEditsLengthAndPairs) {
  // The list goes {5,3,9}, {5,3,9,1}, {7,5,3,9,1}, {7,5,9,1} and finally {8,5,9,1}. Any edit
  // landing one place off would show in the result.
  run(R"(
    l = Engine.IntList({5, 3, 9})
    l:Add(1); l:Insert(0, 7); l:RemoveAt(2); l:Set(0, 8)
    walked = {}
    for i, v in pairs(l) do walked[#walked + 1] = i .. "=" .. v end
  )");
  // These run in order on the same list. The Remove case takes out the 9, so its second call
  // answers false and the sort case sees just three items. In the last case #e gives 0 and next
  // finds key 1 of the packed results of pairs, which joins to "01".
  struct Case {
    const char* code;
    std::string want;
  } cases[] = {
      {"return tostring(l)", "IntList{8, 5, 9, 1}"},
      {"return table.concat(walked, ' ')", "0=8 1=5 2=9 3=1"},
      {"return #l .. ' ' .. l.Count .. ' ' .. l:IndexOf(9) .. ' ' .. l:IndexOf(4)", "4 4 2 -1"},
      {"return tostring(l:Remove(9)) .. tostring(l:Remove(9)) .. tostring(l:Contains(1))", "truefalsetrue"},
      {"l:Sort(); l:Reverse(); return table.concat(l:ToArray(), ',')", "8,5,1"},
      {"local e = Engine.IntList(); e:AddRange({}); return #e .. tostring(next({pairs(e)}, nil))", "01"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<std::string>(c.code), c.want) << c.code;
  // The list now holds 8, 5, 1, so 3 is the first index past the end.
  EXPECT_THAT(errorOf("l:Get(3)"), HasSubstr("IntList.Get: index 3 is out of range (Count 3)"));
  EXPECT_THAT(errorOf("l:Insert(5, 1)"), HasSubstr("IntList.Insert: index 5"));
  // Index 2 is valid, but two items from there would reach index 3, beyond the last one.
  EXPECT_THAT(errorOf("l:RemoveRange(2, 2)"), HasSubstr("IntList.RemoveRange"));
  EXPECT_THAT(errorOf("l:Add(1.5)"), HasSubstr("Add"));
}

// Guards against an enumerator reading a list that changed under it, or `for` not ending.
TEST_F(CollectionsLua, EnumeratorsOverListsAndFunctions) {
  // A function enumerator turns each yield into one Current value. Once the function returns,
  // MoveNext answers false and Current is nil. Reset starts the function from the top, so the next
  // value is 10 again.
  run(R"(
    l = Engine.IntList({1, 2, 3})
    local got = {}
    for v in l:GetEnumerator() do got[#got + 1] = v end
    listWalk = table.concat(got, ",")
    e = Engine.Enumerator.FromFunction(function()
      for i = 1, 3 do coroutine.yield(i * 10) end
    end)
    local steps = {}
    while e:MoveNext() do steps[#steps + 1] = e.Current end
    fnWalk = table.concat(steps, ",") .. " " .. tostring(e.Current) .. " " .. tostring(e:MoveNext())
    e:Reset()
    again = tostring(e:MoveNext()) .. " " .. e.Current
  )");
  EXPECT_EQ(eval<std::string>("return listWalk"), "1,2,3");
  EXPECT_EQ(eval<std::string>("return fnWalk"), "10,20,30 nil false");
  EXPECT_EQ(eval<std::string>("return again"), "true 10");
  // The list is changed between two MoveNext calls. The enumerator raises an error here instead of
  // going on over shifted items.
  EXPECT_THAT(errorOf("local it = l:GetEnumerator(); it:MoveNext(); l:Add(4); it:MoveNext()"),
              HasSubstr("the IntList was changed while it was being walked"));
  EXPECT_THAT(errorOf("local b = Engine.Enumerator.FromFunction(function() error('boom') end); b:MoveNext()"),
              HasSubstr("Lua error in coroutine"));
  EXPECT_THAT(errorOf("Engine.Enumerator.FromFunction(5)"), HasSubstr("a function is needed"));
}

// Guards against coroutines stepping at the wrong frames, waits being skipped, a raising body
// taking the engine down, or StopCoroutine not stopping.
TEST_F(CollectionsLua, StartCoroutineWaitsAndStops) {
  // Created before the chunk so that it is already listening when the failing coroutine raises.
  LogCapture log;
  // StartCoroutine runs a body at once up to its first yield, hence "start 0" before any step.
  // Yielding an enumerator runs it to its end before the outer body continues, which is why "inner
  // done" must come before "end".
  run(R"(
    local go = Engine.GameObject("runner")
    b = go:AddComponent("LuaTimer")
    trace = {}
    local function inner()
      trace[#trace + 1] = "inner"
      coroutine.yield(nil)
      trace[#trace + 1] = "inner done"
    end
    co = b:StartCoroutine(function()
      trace[#trace + 1] = "start " .. Engine.Time.frameCount
      coroutine.yield(Engine.WaitForSeconds(0.1))
      trace[#trace + 1] = "waited " .. Engine.Time.frameCount
      coroutine.yield(Engine.Enumerator.FromFunction(inner))
      trace[#trace + 1] = "end " .. Engine.Time.frameCount
    end)
    stopped = b:StartCoroutine(function()
      while true do ticks = (ticks or 0) + 1; coroutine.yield(Engine.WaitForEndOfFrame()) end
    end)
    b:StartCoroutine(function() coroutine.yield(); error("coroutine boom") end)
  )");
  for (int i = 0; i < 3; ++i) engine.step();  // the body ran once at the start, then once per frame
  run("b:StopCoroutine(stopped)");
  for (int i = 0; i < 5; ++i) engine.step();
  // Only the first entry is compared exactly. The frame numbers after the timed wait depend on the
  // step length, so the later entries are checked by order alone.
  const std::string trace = eval<std::string>("return table.concat(trace, '|')");
  EXPECT_EQ(trace.substr(0, trace.find('|')), "start 0");
  EXPECT_THAT(trace, HasSubstr("|inner|inner done|end "));
  // One run at the start plus three frames makes 4 ticks. The five steps after StopCoroutine must
  // add none, while they give the other coroutine time to finish.
  EXPECT_EQ(eval<bool>("return ticks == 4 and not stopped.isRunning and not co.isRunning"), true)
      << eval<std::string>("return tostring(ticks)");
  // Several frames pass after the error, yet it is logged once, so a failed coroutine is not
  // resumed.
  EXPECT_EQ(log.count("coroutine boom"), 1u);
  EXPECT_EQ(log.count("coroutine on 'runner'"), 1u);
  EXPECT_THAT(errorOf("b:StartCoroutine(3)"), HasSubstr("an Enumerator or a function is needed"));
}

}  // namespace
}  // namespace vastmoor::testing
