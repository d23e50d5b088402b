-- Curves, gradients, the clip-list and skeletal components without clips, and the timeline director's events.
local C = Engine.Color

test.case("animation curves evaluate their keys and edits", function()
  local line = Engine.AnimationCurve.Linear(0, 0, 2, 10)
  test.near(line:Evaluate(1), 5, 1e-4)
  test.near(line:Evaluate(-1), 0, 1e-6)  -- flat before the first key
  test.near(line:Evaluate(5), 10, 1e-6)  -- and after the last
  local ease = Engine.AnimationCurve.EaseInOut(0, 0, 1, 1)
  test.near(ease:Evaluate(0.5), 0.5, 1e-4)
  test.truthy(ease:Evaluate(0.1) < 0.1, "eases in")
  test.near(Engine.AnimationCurve.Constant(0, 1, 3):Evaluate(0.7), 3, 1e-6)
  local curve = Engine.AnimationCurve({Engine.Keyframe(0, 0), Engine.Keyframe(1, 4)})
  test.eq(curve.length, 2)
  test.eq(curve:AddKey(0.5, 8), 1)
  test.eq(curve:AddKey(0.5, 1), -1)  -- a key sits there already
  test.near(curve:Evaluate(0.5), 8, 1e-5)
  test.eq(curve.keys[2].value, 8)
  curve:RemoveKey(1)
  test.eq(curve.length, 2)
  local step = Engine.Keyframe(0, 1, 0, math.huge)
  curve.keys = {step, Engine.Keyframe(1, 5)}
  test.near(curve:Evaluate(0.9), 1, 1e-6)  -- held until the next key
  test.near(Engine.AnimationCurve():Evaluate(3), 0, 1e-6)
  test.raises(function() curve:Evaluate("soon") end, "bad argument #1 to .AnimationCurve:Evaluate. %(number expected, got string%)")
end)

test.case("gradients blend colour and alpha keys", function()
  local g = Engine.Gradient()
  test.eq(g:Evaluate(0.3), C(1, 1, 1, 1))  -- white and opaque without keys
  g:SetKeys({Engine.GradientColorKey(C(1, 0, 0, 1), 0), Engine.GradientColorKey(C(0, 0, 1, 1), 1)},
            {Engine.GradientAlphaKey(1, 0), Engine.GradientAlphaKey(0, 1)})
  local mid = g:Evaluate(0.5)
  test.near(mid.r, 0.5, 1e-4)
  test.near(mid.b, 0.5, 1e-4)
  test.near(mid.a, 0.5, 1e-4)
  test.eq(g:Evaluate(1), C(0, 0, 1, 0))
  test.eq(#g.colorKeys, 2)
  test.near(g.alphaKeys[2].time, 1, 1e-6)
end)

test.case("an Animation without clips plays nothing and says so", function()
  local anim = Engine.GameObject("kinds_anim"):AddComponent(Engine.Animation)
  test.eq(anim:GetClipCount(), 0)
  test.eq(anim:Play("walk"), false)
  test.eq(anim.isPlaying, false)
  test.eq(anim:GetState("walk"), nil)
  anim:Stop()
  anim:AddClip(nil)
  test.eq(anim:GetClipCount(), 0)
  anim.wrapMode = Engine.WrapMode.Loop
  test.eq(anim.wrapMode, Engine.WrapMode.Loop)
end)

test.case("a skeleton without clips refuses an unknown clip and keeps going", function()
  local skel = Engine.GameObject("kinds_skel"):AddComponent("SkeletonAnimation")
  local state = skel.AnimationState
  test.truthy(state ~= nil and state == skel.state)
  test.eq(skel:FindClip("run"), nil)
  test.eq(state:SetAnimation(0, "run", true), nil)
  test.eq(state:GetCurrent(0), nil)
  state:SetMix("a", "b", 0.3)
  test.near(state:GetMix("a", "b"), 0.3, 1e-6)
  state.DefaultMix = 0.1
  test.near(state:GetMix("b", "a"), 0.1, 1e-6)
  skel.timeScale = 2
  skel:Update(0.1)
  test.frames(2)
  test.eq(skel.timeScale, 2)
  test.raises(function() state:SetAnimation("a", "b", true) end, "SkeletonAnimationState:SetAnimation. %(number expected")
end)

test.case("a timeline director plays to its end and tells its handlers, surviving one that raises", function()
  local tl = Engine.GameObject("kinds_timeline"):AddComponent("PlayableDirector")
  tl.playOnAwake = false
  tl.duration = 0.25
  local got = {}
  for kind = 0, 2 do
    FunctionUtil.SetPlayableDirectorHandler(tl, function(d)
      got[#got + 1] = kind
      if kind == 2 then error("paused handler failed") end
    end, kind)
  end
  tl:Play()
  test.eq(tl.state, Engine.PlayState.Playing)
  test.frames(2)
  test.truthy(tl.time > 0, "time " .. tl.time)
  tl:Pause()
  test.eq(tl.state, Engine.PlayState.Paused)
  local paused = tl.time
  test.frames(2)
  test.eq(tl.time, paused)
  tl:Resume()
  test["until"](function() return #got == 4 end, 30)
  test.eq(table.concat(got, ","), "1,2,1,0")
  test.eq(tl.state, Engine.PlayState.Paused)
  test.eq(tl.time, 0)
  test.raises(function() FunctionUtil.SetPlayableDirectorHandler(Engine.GameObject("x").transform, function() end, 0) end,
              "not a timeline director")
end)

test.case("a baked vertex-animation texture from a bundle reads its poses", function()
  local bundle
  ABManager.LoadBundle("model/soldier.ab", function(ab) bundle = ab end)
  test["until"](function() return bundle ~= nil end, 60)
  local vat = bundle:LoadAsset("Assets/Game/Res/Models/soldier.gltf#vat")
  test.eq(getmetatable(vat).__name, "VertexAnimTexture")
  test.truthy(vat.vertexCount > 0 and vat.frameCount > 1)
  test.eq(vat.width, vat.vertexCount)
  test.eq(vat.height, vat.frameCount * 2)
  test.near(vat.length, (vat.frameCount - 1) / vat.frameRate, 1e-5)
  test.eq(getmetatable(vat:GetPosition(0, 0)).__name, "Vector3")
  test.near(vat:GetNormal(0, 0).magnitude, 1, 1e-3)
  local moved = false
  for f = 1, vat.frameCount - 1, 3 do
    for v = 0, vat.vertexCount - 1, 7 do
      if (vat:GetPosition(0, v) - vat:GetPosition(f, v)).magnitude > 1e-3 then moved = true end
    end
  end
  test.truthy(moved, "the clips move some vertex")
  test.raises(function() vat:GetPosition(vat.frameCount, 0) end, "VertexAnimTexture:GetPosition: frame %d+ vertex 0 is outside")
  test.raises(function() vat:GetNormal(0, -1) end, "is outside")
end)
