-- The world map's skinned figure: the model's template from its bundle, played through the
-- skeletal-animation component, cross-fading between its two clips on a timer. Its clip
-- events and completions are counted and logged.
local Skeleton = {}

local kFigure = "Assets/Game/Res/Models/figure.gltf#prefab"
local function log(...) print_debug("demo: skeleton " .. table.concat({...}, " ")) end

function Skeleton.show(x, z)
  ABManager.LoadSingleObject("model/figure.ab", kFigure, function(prefab)
    if not prefab then
      print_warn("demo: skeleton: no figure template")
      return
    end
    local figure = prefab:Instantiate()
    figure.transform.position = Engine.Vector3(x, 0, z)
    figure.transform.eulerAngles = Engine.Vector3(0, 200, 0)
    figure.transform.localScale = Engine.Vector3(0.6, 0.6, 0.6)
    local anim = figure:GetComponent("SkeletonAnimation")
    local skin = figure.transform:Find("Body"):GetComponent(Engine.SkinnedMeshRenderer)
    local state = anim.AnimationState
    local events, completes = 0, 0
    state.DefaultMix = 0.3
    state:SetMix("walk", "wave", 0.4)
    state.Event = function(entry, e)
      events = events + 1
      log("event", e.Name, e.Int, e.String, "in", entry.AnimationName)
    end
    state.Complete = function(entry)
      completes = completes + 1
      log("complete", entry.AnimationName)
    end
    state:SetAnimation(0, "walk", true)
    log("playing", anim.AnimationName, "bones", #skin.bones)
    local clips, next = {"wave", "walk"}, 1
    local timer
    timer = UI.Timers.inst:Add(1.2, 0, function()
      if FunctionUtil.isNull(figure) then  -- gone with its scene
        UI.Timers.inst:Remove(timer)
        return
      end
      local entry = state:SetAnimation(0, clips[next], true)
      log("cross-fade to", entry.AnimationName, "over", string.format("%.1f", entry.MixDuration),
        "events", events, "completes", completes)
      next = next % #clips + 1
    end)
  end)
end

return Skeleton
