-- The demo's tour after the city: a world map, a fight and a battle, each entered by id from
-- its bundle ("scenes/" .. id .. ".ab") on the timeline's word. The scene's camera is switched
-- on before the entry calls back; what the cameras report is logged.
local Tour = {}

local function f(v)
  local s = string.format("%.2f", v)
  return s == "-0.00" and "0.00" or s
end
local function log(...) print_debug("demo: " .. table.concat({...}, " ")) end

local kHero = "Assets/Game/Res/Prefabs/hero.prefab.json"

-- A scene object the scripts own: a model from its bundle and a label that follows it.
local Hero = BaseObject.Extend({})
function Hero:LoadComplete()
  local label = UI.GTextField.New()
  label.text = "Hero"
  label:SetSize(100, 24)
  UI.GRoot.inst:AddChild(label)
  self:SetUIObject(label, 0, 1)
  self:UpdateUIPosition()
  log("hero ready", self.modelObject.name, f(label.x), f(label.y))
  self:TweenMove(79, 0, 80.5, 0.5, 1, function()
    self:UpdateUIPosition()
    local p = self:GetPosition()
    log("hero arrived", f(p.x), f(p.z), "label", f(label.x), f(label.y))
  end)
end

local setup = {}

function setup.world()
  local world = CameraManager.getCameraObject(SceneType.WORLD):GetComponent("WorldCamera")
  local camera = world:GetCamera()
  CameraManager.RegMoveLuaCallback(
    function() log("world touch begin on the map") end,
    nil, nil, nil, nil,
    function(fov)
      -- The controller hands the zoom to the scripts, which apply it.
      camera.fieldOfView = fov
      log("world zoom", f(fov))
    end)
  Tour.hero = Hero("hero", 1, SceneType.WORLD)
  Tour.hero:SetPosition(78.5, 0, 79)
  Tour.hero:CreateObject("model/hero.ab", kHero)
end

function setup.fight()
  local fight = CameraManager.getCameraObject(SceneType.FIGHT):GetComponent("FightCamera")
  local t = fight:GetCamera().transform
  t.position = Engine.Vector3(0, 100, 0)
  t.eulerAngles = Engine.Vector3(90, 0, 0)
  local V = Engine.Vector3
  -- The fight camera keeps its view inside this area.
  fight:SetPointCfg({V(-13, 0, -13), V(13, 0, -13), V(13, 0, 13), V(-13, 0, 13)})
  fight.CheckLimit = true
  CameraManager.RegisterLuaCallback(function(x, y, z) log("fight tap", f(x), f(y), f(z)) end)
end

function setup.battle()
  local battle = CameraManager.getCameraObject(SceneType.BATTLE):GetComponent("BattleCamera")
  battle.TouchSceneObj = function(obj) log("battle picked", obj.name) end
  battle.TouchScenePoint = function(x, y, z) log("battle point", f(x), f(y), f(z)) end
  battle.DragEnd = function() log("battle drag end") end
end

local kinds = {[SceneType.WORLD] = "world", [SceneType.FIGHT] = "fight", [SceneType.BATTLE] = "battle"}

function Tour.enter(id)
  if Tour.hero and id // 1000 ~= SceneType.WORLD then
    Tour.hero:Dispose()
    Tour.hero = nil
  end
  WorldManager.EnterWorld(id, function(entered)
    local kind = entered // 1000
    local switched = CameraManager.getActiveCamera() == CameraManager.getCamera(kind)
    log("entered", entered, kinds[kind], "camera on", tostring(switched))
    setup[kinds[kind]]()
  end)
end

function Tour.report()
  local camera = CameraManager.getActiveCamera()
  local p = camera.transform.position
  log("fight camera at", f(p.x), f(p.z), "fov", f(camera.fieldOfView))
end

return Tour
