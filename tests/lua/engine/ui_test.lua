-- The UI toolkit as game code builds it: packages, components, buttons, controllers, transitions, timers and taps.
local V2, C = Engine.Vector2, Engine.Color

local desc = [[{"name": "KindsUI", "items": [
  {"name": "Ok", "type": "component", "extension": "button", "width": 100, "height": 40,
   "children": [{"type": "text", "name": "title", "text": "OK", "width": 100, "height": 40}]},
  {"name": "Panel", "type": "component", "width": 400, "height": 300,
   "controllers": [{"name": "tab", "pages": ["home", "shop", "bag"]}],
   "children": [
     {"type": "component", "name": "ok", "src": "Ok", "x": 10, "y": 10},
     {"type": "graph", "name": "bg", "shape": "rect", "fillColor": "#202040", "width": 50, "height": 50, "y": 100},
     {"type": "input", "name": "chat", "x": 0, "y": 200, "width": 300, "height": 30, "maxLength": 3}
   ],
   "transitions": [
     {"name": "show", "items": [{"target": "bg", "type": "alpha", "duration": 0.3, "from": 0, "to": 1},
                                {"target": "bg", "type": "xy", "duration": 0.3, "from": [0, 100], "to": [200, 100]}]}
   ]}
]}]]

local pkg = UI.UIPackage.AddPackage(desc, "KindsUI")

test.case("a package builds a tree that scripts walk and change", function()
  test.eq(pkg.name, "KindsUI")
  test.eq(UI.UIPackage.GetItemURL("KindsUI", "Ok"), "ui://KindsUI/Ok")
  test.eq(UI.UIPackage.GetItemURL("KindsUI", "Nope"), "")
  test.eq(UI.UIPackage.CreateObject("KindsUI", "Nope"), nil)
  local panel = UI.UIPackage.CreateObject("KindsUI", "Panel")
  UI.GRoot.inst:AddChild(panel)
  test.truthy(panel.onStage)
  test.eq(panel.numChildren, 3)
  test.eq(panel.width, 400)
  local ok = panel:GetChild("ok")
  test.eq(getmetatable(ok).__name, "GButton")
  test.eq(ok.parent, panel)
  test.eq(ok.title, "OK")
  ok.title = "Go"
  test.eq(ok:GetChild("title").text, "Go")
  test.eq(panel:GetChildByPath("ok.title").text, "Go")
  test.eq(panel:GetChildIndex(ok), 0)
  local chat = panel:GetChild("chat")
  chat:ReplaceText("hello")
  test.eq(chat.text, "hel")
  panel:Dispose()
  test.raises(function() return ok.title end, "attempt to use a destroyed GButton")  -- its children go with it
  test.raises(function() return panel.numChildren end, "attempt to use a destroyed GComponent")
  test.raises(function() UI.UIPackage.AddPackage("{oops", "Broken") end, "Broken")
end)

test.case("components, labels, shapes and loaders made in Lua", function()
  local box = UI.GComponent.New()
  box:SetXY(100, 50)
  box:SetSize(300, 200)
  UI.GRoot.inst:AddChild(box)
  local label = UI.GTextField.New()
  label.text = "Hello"
  label.fontSize = 30
  label.color = C(1, 0, 0, 1)
  label.align = UI.AlignType.Center
  label.name = "label"
  box:AddChild(label)
  local shape = UI.GGraph.New()
  shape:DrawRect(50, 40, 2, C(1, 1, 1, 1), C(0, 0, 1, 1))
  shape:SetSize(50, 40)
  shape:SetXY(10, 20)
  box:AddChildAt(shape, 0)
  local loader = UI.GLoader.New()
  local img = Engine.Texture2D(4, 4, Engine.TextureFormat.RGBA32, false)
  loader.texture = img
  loader:SetSize(40, 40)
  box:AddChild(loader)
  test.eq(box.numChildren, 3)
  test.eq(box:GetChildAt(0), shape)
  test.eq(box:GetChild("label"), label)
  test.eq(label.color, C(1, 0, 0, 1))
  test.eq(loader.texture.width, 4)
  test.eq(shape:LocalToGlobal(V2(0, 0)), V2(110, 70))
  test.eq(box:GlobalToLocal(V2(110, 70)), V2(10, 20))
  test.raises(function() loader.texture = 5 end, "Texture")
  box:RemoveChild(label)
  test.eq(label.parent, nil)
  test.eq(box.numChildren, 2)
  box:Dispose()
end)

test.case("a controller switches pages and tells its listeners, surviving one that raises", function()
  local panel = UI.UIPackage.CreateObject("KindsUI", "Panel")
  local tab = panel:GetController("tab")
  test.eq(tab.pageCount, 3)
  test.eq(tab.selectedIndex, 0)
  local seen = {}
  tab.onChanged:Add(function() error("listener failed") end)
  tab.onChanged:Add(function() seen[#seen + 1] = tab.selectedPage end)
  tab.selectedPage = "shop"
  test.eq(tab.selectedIndex, 1)
  tab.selectedIndex = 2
  test.eq(tab.previousIndex, 1)
  tab.selectedIndex = 9  -- outside the pages: ignored
  test.eq(tab.selectedIndex, 2)
  test.eq(seen, {"shop", "bag"})
  test.eq(panel:GetController("none"), nil)
  panel:Dispose()
end)

test.case("a transition plays over frames and calls back at its end", function()
  local panel = UI.UIPackage.CreateObject("KindsUI", "Panel")
  UI.GRoot.inst:AddChild(panel)
  local bg = panel:GetChild("bg")
  local show = panel:GetTransition("show")
  test.eq(show.name, "show")
  test.near(show.totalDuration, 0.3, 1e-5)
  local done = 0
  show:Play(function() done = done + 1 end)
  test.truthy(show.playing)
  test.frames(4)
  test.truthy(bg.alpha > 0.1 and bg.alpha < 0.9, "alpha " .. bg.alpha)
  test.truthy(bg.x > 10 and bg.x < 190, "x " .. bg.x)
  test["until"](function() return done == 1 end, 30)
  test.near(bg.alpha, 1, 1e-5)
  test.near(bg.x, 200, 1e-4)
  test.truthy(not show.playing)
  test.eq(panel:GetTransition("hide"), nil)
  panel:Dispose()
end)

test.case("timers call back by interval and repeat count, and a raising one is survived", function()
  local timers = UI.Timers.inst
  local ticks, updates, bad = 0, 0, 0
  local id = timers:Add(0.1, 3, function() ticks = ticks + 1 end)
  local up = timers:AddUpdate(function() updates = updates + 1 end)
  local failing = timers:Add(0.05, 0, function() bad = bad + 1; error("timer failed") end)
  test.truthy(timers:Exists(id))
  test["until"](function() return ticks == 3 end, 30)
  test.frames(10)
  test.eq(ticks, 3)
  test.truthy(not timers:Exists(id))
  test.truthy(updates >= 10)
  test.truthy(bad >= 3, "the raising timer keeps running: " .. bad)
  timers:Remove(up)
  timers:Remove(failing)
  local n = updates
  test.frames(2)
  test.eq(updates, n)
  test.raises(function() timers:Add(1, 1, "tick") end, "bad argument #3 to 'Timers:Add' %(function expected, got string%)")
end)

test.case("a tap through the input reaches a button's click", function()
  local button = UI.UIPackage.CreateObject("KindsUI", "Ok")
  UI.GRoot.inst:AddChild(button)
  button:SetXY(910, 520)
  local clicks, sender = 0, nil
  button.onClick:Add(function(ctx) clicks = clicks + 1; sender = ctx.sender end)
  local p = button:LocalToGlobal(V2(50, 20))
  local hit = UI.Stage.inst:HitTest(p)
  test.truthy(hit == button or button:IsAncestorOf(hit), "the button is under the point")
  test.touch{id = 0, phase = "began", x = p.x, y = p.y}
  test.frames(2)
  test.touch{id = 0, phase = "ended", x = p.x, y = p.y}
  test["until"](function() return clicks == 1 end, 10)
  test.eq(sender, button)
  test.touch{id = 0, phase = "began", x = 20, y = 20}
  test.frames(2)
  test.touch{id = 0, phase = "ended", x = 20, y = 20}
  test.frames(3)
  test.eq(clicks, 1)  -- a tap elsewhere does not click it
  button:Dispose()
end)
