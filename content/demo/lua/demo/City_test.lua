-- Guards the demo's city: entering it must switch on the city camera over the map's middle,
-- and a tap must come back to the scripts as the ground point under it (through TouchManager).
local City = require "demo.City"

local kMapW, kMapH = 5276, 3913

test.case("entering the city switches on its camera over the map's middle", function()
  local ready = false
  City.enter(function() ready = true end)
  test.waitUntil(function() return ready end, 60)
  local camera = CameraManager.getActiveCamera()
  test.truthy(camera, "an active camera")
  local p = camera.transform.position
  test.near(p.x, kMapW / 2, 0.5, "camera x")
  test.near(p.z, kMapH / 2, 0.5, "camera z")
end)

test.case("a tap in the screen's middle reaches the tap callback as that ground point", function()
  local point
  CameraManager.RegisterLuaCallback(function(x, y, z) point = {x = x, y = y, z = z} end)
  local w, h = Engine.Screen.width, Engine.Screen.height
  test.touch{id = 0, phase = "began", x = w / 2, y = h / 2}
  test.frames(2)
  test.touch{id = 0, phase = "ended", x = w / 2, y = h / 2}
  test.waitUntil(function() return point end, 10)
  test.near(point.x, kMapW / 2, 1, "ground x")
  test.near(point.y, 0, 1e-3, "ground y")
  test.near(point.z, kMapH / 2, 1, "ground z")
end)
