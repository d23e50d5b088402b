-- The demo's city: scene 1002 from its bundle, the city camera switched on over a map in the
-- XZ plane, and every tap, drag, glide and zoom of the input timeline logged.
local City = {}

local kMapW, kMapH = 5276, 3913

local function fmt(v) return string.format("%.2f", v) end

local function where(camera)
  local p = camera.transform.position
  return fmt(p.x), fmt(p.z), fmt(camera.orthographicSize)
end

function City.enter(onReady)
  ABManager.LoadBundle("scenes/1002.ab", function(ab)
    if not ab or not Engine.SceneManager.LoadScene("1002") then
      print_warn("demo: city scene 1002 could not be loaded")
      return
    end
    CameraManager.ActiveCamera(1002 // 1000)
    local city = CameraManager.getCameraObject(SceneType.CITY):GetComponent("CityCamera")
    local camera = city:GetCamera()
    -- Looking straight down at the ground y = 0; the map's second axis is z.
    city:SetMoveType(1)
    camera.transform.eulerAngles = Engine.Vector3(0, 0, 0)
    camera.transform:Rotate(90, 0, 0)
    city:SetMapSize(0, 0, kMapW, kMapH)
    city:SetCameraPos(kMapW / 2, 500, kMapH / 2, 900)

    local kinds = {"building", "ui", "other"}
    city.clickEvent = function(kind) print_debug("demo: city click", kinds[kind] or kind) end
    city.DragEvent = function(x, z) print_debug("demo: city drag", fmt(x), fmt(z)) end
    city.cameraSlowMoveEndEvent = function() print_debug("demo: city glide end", where(camera)) end
    CameraManager.RegisterLuaCallback(function(x, y, z)
      print_debug("demo: city tap", fmt(x), fmt(y), fmt(z), "camera", where(camera))
    end)
    local x, z, size = where(camera)
    print_debug("demo: city ready", CameraManager.getActiveCamera() == camera, x, z, size, "frame", Engine.Time.frameCount)
    if onReady then onReady() end
  end)
end

return City
