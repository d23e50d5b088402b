-- Guards the demo's corner panel: it must build its emblem and widgets on the UI root and take
-- no touches, so taps still reach the scene below it.
local Panel = require "demo.Panel"

test.case("the panel puts four untouchable widgets on the UI root", function()
  local before = UI.GRoot.inst.numChildren
  Panel.show()
  test.eq(#Panel.objects, 4)
  test.eq(UI.GRoot.inst.numChildren - before, 4, "children added")
  for i, o in ipairs(Panel.objects) do test.eq(o.touchable, false, "widget " .. i .. " touchable") end
end)

test.case("the emblem is a gold diamond on a teal ground", function()
  local tex = Panel.texture
  test.eq({tex.width, tex.height}, {16, 16})
  local centre, corner = tex:GetPixel(8, 8), tex:GetPixel(0, 0)
  test.near(centre.r, 0.95, 0.01, "centre red")
  test.near(corner.g, 0.5, 0.01, "corner green")
end)
