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
  self.label = label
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
  require("demo.Skeleton").show(81.2, 78.4)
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
  require("demo.Crowd").start()
end

function setup.battle()
  local battle = CameraManager.getCameraObject(SceneType.BATTLE):GetComponent("BattleCamera")
  battle.TouchSceneObj = function(obj) log("battle picked", obj.name) end
  battle.TouchScenePoint = function(x, y, z) log("battle point", f(x), f(y), f(z)) end
  battle.DragEnd = function() log("battle drag end") end
end

-- The canvas scene: its camera rig pans by drags on the transparent panel and dollies by
-- pinches; a turret stares at a target that circles it.
function setup.rig()
  local camera = Engine.GameObject.Find("Main Camera").transform
  local target = Engine.GameObject.Find("Target").transform
  local stare = Engine.GameObject.Find("Turret"):AddComponent("LookStare")
  stare.Target = target
  local start = Engine.Time.frameCount
  Tour.rigTimer = UI.Timers.inst:AddUpdate(function()
    local t = (Engine.Time.frameCount - start) / 20
    target.position = Engine.Vector3(10 * math.cos(t), 0.5, 10 * math.sin(t))
  end)
  Tour.rigCamera = camera
  log("rig camera", f(camera.position.x), f(camera.position.y), f(camera.position.z))
end

local kinds = {[SceneType.WORLD] = "world", [SceneType.FIGHT] = "fight", [SceneType.BATTLE] = "battle", [5] = "rig"}

function Tour.enter(id)
  if Tour.hero and id // 1000 ~= SceneType.WORLD then
    if Tour.hero.label then Tour.hero.label:Dispose() end
    Tour.hero:Dispose()
    Tour.hero = nil
  end
  WorldManager.EnterWorld(id, function(entered)
    local kind = entered // 1000
    if kind >= SceneType.CITY and kind <= SceneType.BATTLE then
      local switched = CameraManager.getActiveCamera() == CameraManager.getCamera(kind)
      log("entered", entered, kinds[kind], "camera on", tostring(switched))
    else
      -- The canvas scene has a camera of its own.
      log("entered", entered, kinds[kind])
    end
    setup[kinds[kind]]()
  end)
end

-- The single-battle map: taps walk the avatar along a navigation mesh built from the scene's
-- marked ground, path markers show the way, a chest reports the avatar passing through it.
function Tour.single()
  -- The canvas scene's target goes with its scene; so does the timer that moved it.
  if Tour.rigTimer then UI.Timers.inst:Remove(Tour.rigTimer) end
  ABManager.LoadBundle("scenes/4002.ab", function(ab)
    if not ab or not Engine.SceneManager.LoadScene("4002") then
      print_warn("demo: the single-battle map could not be loaded")
      return
    end
    local mesh = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
    local player = Engine.GameObject.Find("Holder/Avatar"):GetComponent("SingleBattlePlayer")
    local chest = Engine.GameObject.Find("Chest")
    local data = chest:GetComponent("SingleBattleItemData")
    local trigger = chest:GetComponent("SingleBattleTrigger")
    log("single battle map", tostring(mesh.valid))
    require("demo.Video").start()
    require("demo.Effects").single()
    player.reachFinishPoint = function(x, y, z) log("avatar arrived", f(x), f(y), f(z)) end
    local last
    local function report(kind)
      return function(self, other, itemId)
        if kind ~= last then log("chest " .. kind, other.name, itemId, data:GetValue("gold")) end
        last = kind
      end
    end
    trigger.TriggerEnterHandler = report("enter")
    trigger.TriggerStayHandler = report("stay")
    trigger.TriggerExitHandler = report("exit")
    local shown = false
    Tour.singleTimer = UI.Timers.inst:AddUpdate(function()
      if player.isStop then
        shown = false
      elseif not shown and #player.allPoint > 0 then
        shown = true
        log("path markers", #player.allPoint)

      end
    end)
  end)
end

function Tour.rigReport()
  local p = Tour.rigCamera.position
  local turret = Engine.GameObject.Find("Turret").transform
  local to = Engine.GameObject.Find("Target").transform.position - turret.position
  to.y = 0
  -- The turret turns at its Update toward where the target stood then: a few degrees behind.
  local behind = Engine.Vector3.Angle(turret.forward, to)
  log("rig camera", f(p.x), f(p.y), f(p.z), "turret follows", tostring(behind < 5))
end

function Tour.report()
  local camera = CameraManager.getActiveCamera()
  local p = camera.transform.position
  log("fight camera at", f(p.x), f(p.z), "fov", f(camera.fieldOfView))
end

return Tour
