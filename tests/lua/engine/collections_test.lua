-- The integer list, enumerators and the engine's coroutines.

test.case("an IntList edits, measures and walks with pairs", function()
  local l = Engine.IntList({4, 8})
  l:Add(15)
  l:Insert(0, 16)
  test.eq(#l, 4)
  test.eq(l:Get(0), 16)
  local seen = {}
  for i, v in pairs(l) do seen[#seen + 1] = i .. ":" .. v end
  test.eq(table.concat(seen, " "), "0:16 1:4 2:8 3:15")
  test.raises(function() l:Get(4) end, "out of range")
end)

test.case("an enumerator over a function steps a coroutine", function()
  local e = Engine.Enumerator.FromFunction(function()
    coroutine.yield("a")
    coroutine.yield("b")
  end)
  local got = {}
  for v in e do got[#got + 1] = v end
  test.eq(table.concat(got), "ab")
end)

test.case("StartCoroutine waits game time between its steps", function()
  local b = Engine.GameObject("coroutine host"):AddComponent("LuaTimer")
  local steps = {}
  b:StartCoroutine(function()
    steps[#steps + 1] = Engine.Time.frameCount
    coroutine.yield(Engine.WaitForSeconds(0.1))
    steps[#steps + 1] = Engine.Time.frameCount
  end)
  test.frames(10)
  test.eq(#steps, 2)
  test.truthy(steps[2] - steps[1] >= 3, "a tenth of a second is at least three frames at 30 per second")
end)
