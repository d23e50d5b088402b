-- Particle systems emitting, ageing and stopping over frames (frames run 1/30 s apart here).
local V3 = Engine.Vector3

local function system(name, seed)
  local ps = Engine.GameObject(name):AddComponent(Engine.ParticleSystem)
  ps.playOnAwake = false
  ps.rateOverTime = 0
  ps.randomSeed = seed
  ps.startLifetime = 0.5
  ps.startSpeed = 4
  ps.loop = false
  ps.duration = 1
  ps.shapeType = Engine.ParticleSystemShapeType.Sphere
  ps.radius = 1
  return ps
end

test.case("emitted particles live out their lifetime over frames", function()
  local ps = system("kinds_sparks", 7)
  ps:Emit(12)
  test.eq(ps.particleCount, 12)
  test.frames(5)  -- 1/6 s: all alive
  test.eq(ps.particleCount, 12)
  ps:Emit(3)
  test.eq(ps.particleCount, 15)
  test["until"](function() return ps.particleCount == 3 end, 20)  -- the first twelve die at 0.5 s
  test["until"](function() return ps.particleCount == 0 end, 20)
  ps.maxParticles = 4
  ps:Emit(10)
  test.eq(ps.particleCount, 4)
  ps:Clear()
  test.eq(ps.particleCount, 0)
  test.raises(function() ps:Emit("many") end, "ParticleSystem:Emit.*number expected")
end)

test.case("Play emits at its rate and bursts, Stop ends emission, Stop(true) clears", function()
  local ps = system("kinds_fountain", 3)
  ps.rateOverTime = 30
  ps.loop = true
  ps.startLifetime = 5
  ps:AddBurst(0, 10)
  test.eq(ps.burstCount, 1)
  test.eq(ps.isPlaying, false)
  ps:Play()
  test.truthy(ps.isPlaying and ps.isEmitting)
  test.frames(15)  -- half a second: the burst and about fifteen more
  local n = ps.particleCount
  test.truthy(n >= 20 and n <= 30, "count " .. n)
  ps:Stop()
  test.truthy(not ps.isEmitting)
  test.frames(5)
  test.eq(ps.particleCount, n)  -- the living ones stay
  ps:Stop(true)
  test.eq(ps.particleCount, 0)
  test.truthy(ps.isStopped)
end)

test.case("the same seed repeats the same particles", function()
  local a, b, c = system("kinds_a", 42), system("kinds_b", 42), system("kinds_c", 43)
  for _, ps in ipairs({a, b, c}) do
    ps.rateOverTime = 20
    ps:Simulate(0.4)
  end
  test.eq(a.particleCount, b.particleCount)
  test.truthy(a.particleCount > 0)
  test.truthy(a.isPaused)
  local ba, bb, bc = a.bounds, b.bounds, c.bounds
  test.near(ba.center.x, bb.center.x, 1e-5)
  test.near(ba.size.y, bb.size.y, 1e-5)
  test.truthy(math.abs(ba.center.x - bc.center.x) + math.abs(ba.size.y - bc.size.y) > 1e-4,
              "a different seed gives different particles")
end)

test.case("gravity pulls particles down in world space", function()
  local ps = system("kinds_rain", 5)
  ps.startSpeed = 0
  ps.radius = 0.01
  ps.gravityModifier = 1
  ps.startLifetime = 3
  ps.simulationSpace = Engine.ParticleSystemSimulationSpace.World
  ps.transform.position = V3(0, 50, 0)
  ps:Emit(4)
  test.frames(15)
  local y = ps.bounds.center.y
  test.truthy(y < 49.2, "fell to " .. y)
end)
