-- The single-battle map's effects: sparks over the chest from a particle system drawn with a
-- bundle's own shader, a gem from a sprite atlas, and a size curve the sparks shrink along.
local Effects = {}

local function f(v) return string.format("%.2f", v) end
local function log(...) print_debug("demo: " .. table.concat({...}, " ")) end

local kRoot = "Assets/Game/Res/Effects/"

function Effects.single()
  ABManager.LoadBundle("effects/sparks.ab", function(ab)
    if not ab then
      print_warn("demo: the effects bundle could not be loaded")
      return
    end
    -- The shader first: the material names it, and it is found by name once loaded.
    ab:LoadAsset(kRoot .. "sparks.shader.json")
    ab:LoadAsset(kRoot .. "icons.png")
    local material = ab:LoadAsset(kRoot .. "sparks.mat.json")
    local atlas = ab:LoadAsset(kRoot .. "icons.spriteatlas.json")
    log("effects shader", Engine.Shader.Find("Demo/Sparks").name, "queue", Engine.Shader.Find("Demo/Sparks").renderQueue)

    -- Sparks fly up from the chest, fall back and shrink along the curve.
    local shrink = Engine.AnimationCurve()
    shrink:AddKey(Engine.Keyframe(0, 0.4, 0, 4))
    shrink:AddKey(Engine.Keyframe(0.3, 1, 0, 0))
    shrink:AddKey(Engine.Keyframe(1, 0, -1, -1))
    log("curve", f(shrink:Evaluate(0)), f(shrink:Evaluate(0.15)), f(shrink:Evaluate(0.3)), f(shrink:Evaluate(0.65)),
      f(shrink:Evaluate(1)))
    local go = Engine.GameObject("Sparks")
    go.transform.position = Engine.Vector3(8, 0.6, 0)
    go.transform.eulerAngles = Engine.Vector3(-90, 0, 0)  -- the cone opens upwards
    local sparks = go:AddComponent("ParticleSystem")
    sparks.playOnAwake = false
    sparks.sharedMaterial = material
    sparks.startLifetime = 1.2
    sparks.startSpeed = 4
    sparks.startSize = 0.45
    sparks.startColor = Engine.Color(1, 0.75, 0.3, 1)
    sparks.gravityModifier = 0.5
    sparks.rateOverTime = 40
    sparks:AddBurst(0, 25)
    sparks.shapeType = Engine.ParticleSystemShapeType.Cone
    sparks.angle = 35
    sparks.radius = 0.3
    sparks.maxParticles = 200
    local fade = Engine.Gradient()
    fade:SetKeys({Engine.GradientColorKey(Engine.Color(1, 1, 0.6, 1), 0), Engine.GradientColorKey(Engine.Color(1, 0.3, 0.1, 1), 1)},
      {Engine.GradientAlphaKey(1, 0), Engine.GradientAlphaKey(0, 1)})
    sparks.colorOverLifetime = fade
    sparks.sizeOverLifetime = shrink
    sparks:Play()
    Effects.sparks = sparks

    -- The gem lies beside the chest, its face to the camera above.
    local gem = atlas:GetSprite("gem")
    local icon = Engine.GameObject("Gem")
    icon.transform.position = Engine.Vector3(10.5, 0.05, 2.5)
    icon.transform.eulerAngles = Engine.Vector3(90, 0, 0)
    icon.transform.localScale = Engine.Vector3(2, 2, 2)
    icon:AddComponent("SpriteRenderer").sprite = gem
    local r = gem.rect
    log("atlas", atlas.spriteCount, "sprites,", gem.name, "rect", r.x, r.y, r.width, r.height)

    UI.Timers.inst:Add(1, 1, function()
      log("sparks playing", tostring(sparks.isPlaying), "particles", sparks.particleCount,
        "created last frame", Engine.Graphics.createdThisFrame)
    end)
  end)
end

return Effects
