-- The tweening library driven by the engine's frames.
local V3 = Engine.Vector3

test.case("a move reaches its end on time and calls back once", function()
  local go = Engine.GameObject("tweened")
  local done = 0
  Engine.Tween.Move(go.transform, V3(3, 0, 0), 0.5):SetEase(Engine.Ease.Linear):OnComplete(function() done = done + 1 end)
  test.frames(8)  -- 8/30 s: a little past half way
  test.truthy(go.transform.position.x > 1.5 and go.transform.position.x < 1.8, tostring(go.transform.position))
  test["until"](function() return done == 1 end, 30)
  test.eq(go.transform.position, V3(3, 0, 0))
  test.frames(5)
  test.eq(done, 1)
end)

test.case("numbers, loops and kills", function()
  local value = 0
  local tw = Engine.Tween.To(function() return value end, function(v) value = v end, 10, 0.2)
  tw:SetLoops(2, Engine.LoopType.Yoyo)
  test["until"](function() return tw.completedLoops == 1 end, 30)
  test.near(value, 10, 0.7)
  tw:Kill(true)
  test.truthy(not tw.isActive)
  test.raises(function() tw:SetEase(40) end, "ease must be 0 to 35")
end)
