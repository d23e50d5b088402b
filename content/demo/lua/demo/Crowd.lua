-- The fight scene's crowd: sixty soldiers whose poses come from the baked animation texture of
-- model/soldier.ab (AnimationControl writes the clip ranges; the unit shader does the rest).
-- They walk or idle, a third cross-fade into a one-shot attack that ends in idle, a sixth play
-- twice as fast, a tenth freeze; walk steps and attack hits arrive as events; sparks from the
-- object pool flash over the attackers and go back to the pool after their alive time.
local Crowd = {}

local kSoldier = "Assets/Game/Res/Models/soldier.prefab.json"
local kSpark = "Assets/Game/Res/Fx/spark.prefab.json"
local kUnits, kRows = 60, 6

local function log(...) print_debug("demo: crowd " .. table.concat({...}, " ")) end

local function count(list, test)
  local n = 0
  for _, u in ipairs(list) do if test(u) then n = n + 1 end end
  return n
end

function Crowd.start()
  local units, events = {}, {step = 0, hit = 0}
  local sparks = {spawned = 0, returned = 0, reused = 0, seen = {}}
  ABManager.LoadSingleObject("model/soldier.ab", kSoldier, function(prefab)
    for i = 0, kUnits - 1 do
      local go = prefab:Instantiate()
      local row, col = i // (kUnits // kRows), i % (kUnits // kRows)
      go.transform.position = Engine.Vector3(-8.5 + col * 2 + (row % 2) * 0.6, 0, -5.5 + row * 2.1)
      go.transform.eulerAngles = Engine.Vector3(0, (i * 37) % 360, 0)
      local recv = go:GetComponent("AnimationEventRecv")
      recv:AddEvent("walk", "step", 0.2, 0)
      recv:AddEvent("attack", "hit", 0.3, 0)
      recv:SetLuaCallback(function(name) events[name] = events[name] + 1 end)
      units[#units + 1] = {go = go, ctl = go:GetComponent("AnimationControl"), index = i}
    end
    log("spawned", #units)
  end)

  local frame, timer = 0, nil
  local function spark(u)
    ObjectPoolManager.GetInstance():GetObjFromPool("fx/spark.ab", kSpark, 0.3, function(obj)
      local p = u.go.transform.position
      obj.transform.position = Engine.Vector3(p.x, 2.4, p.z)
      sparks.spawned = sparks.spawned + 1
      if sparks.seen[obj] then sparks.reused = sparks.reused + 1 end
      sparks.seen[obj] = true
      sparks[#sparks + 1] = obj
    end)
  end
  local steps = {
    [1] = function()
      for _, u in ipairs(units) do u.ctl:ChangeAnimation(u.index % 2 == 0 and "walk" or "idle", "", 0, false) end
      log("playing", count(units, function(u) return u.ctl.isLoop end))
    end,
    [6] = function()
      for _, u in ipairs(units) do
        if u.index % 3 == 0 then u.ctl:ChangeAnimation("attack", "idle", 0, true) end
      end
      log("cross-fading", count(units, function(u) return u.ctl.isBlend end))
    end,
    [10] = function()
      -- At scene time T a clip shows T x (1 - speed): -1 runs it at twice the pace.
      for _, u in ipairs(units) do if u.index % 6 == 1 then u.ctl:ChangeSpeed(-1) end end
      log("sped up", count(units, function(u) return u.ctl:GetSpeed() == -1 end))
    end,
    [14] = function()
      for _, u in ipairs(units) do if u.index % 10 == 5 then u.ctl:Frezz() end end
      log("frozen", count(units, function(u) return u.ctl.isFrezz end))
    end,
  }
  timer = UI.Timers.inst:AddUpdate(function()
    if #units == 0 then return end
    if frame == 0 then
      -- Each unit's clip table arrives from model/anmconfig.ab; the crowd starts once all have it.
      for _, u in ipairs(units) do if not u.ctl._animationData then return end end
      log("tables delivered", #units)
    end
    frame = frame + 1
    if steps[frame] then steps[frame]() end
    if frame >= 8 and frame <= 24 and frame % 4 == 0 then
      for _, u in ipairs(units) do if u.index % 9 == 0 then spark(u) end end
    end
    for i = #sparks, 1, -1 do
      if not sparks[i].activeSelf then
        sparks.returned = sparks.returned + 1
        table.remove(sparks, i)
      end
    end
    if frame == 28 then
      log("blends done", count(units, function(u) return not u.ctl.isBlend end))
      log("events step", events.step, "hit", events.hit)
      log("pooled spawned", sparks.spawned, "returned", sparks.returned, "reused", sparks.reused)
      UI.Timers.inst:Remove(timer)
    end
  end)
end

return Crowd
