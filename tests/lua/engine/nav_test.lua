-- A navigation mesh built at run time from a box source, sampled and walked by an agent.
local V3 = Engine.Vector3

local function floor()
  local ground = Engine.GameObject("kinds_ground")
  ground.transform.position = V3(0, -0.5, 0)
  local src = ground:AddComponent("NavMeshSource")
  src.shape = "box"
  src.size = V3(20, 1, 20)
  src.area = 0
  return ground, src
end

test.case("a box source builds a mesh that samples find, and removing it empties the world", function()
  local none = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
  test.eq(none.valid, false)  -- nothing walkable yet
  local ok = Engine.NavMesh.SamplePosition(V3(0, 0, 0), 1, Engine.NavMesh.AllAreas)
  test.eq(ok, false)
  local ground = floor()
  local mesh = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
  test.truthy(mesh.valid)
  local found, hit = Engine.NavMesh.SamplePosition(V3(3, 1, 2), 2, Engine.NavMesh.AllAreas)
  test.truthy(found)
  test.truthy(hit.hit)
  test.near(hit.position.x, 3, 0.05)
  test.near(hit.position.y, 0, 0.2)
  test.near(hit.position.z, 2, 0.05)
  test.eq(hit.mask, 1)
  local far = Engine.NavMesh.SamplePosition(V3(50, 0, 0), 1, Engine.NavMesh.AllAreas)
  test.eq(far, false)
  test.eq(Engine.NavMesh.GetAreaFromName("Walkable"), 0)
  test.eq(Engine.NavMesh.GetAreaFromName("nowhere"), -1)
  test.raises(function() Engine.NavMesh.SamplePosition("here", 1, -1) end, "SamplePosition")
  mesh:Remove()
  test.eq(mesh.valid, false)
  test.eq(Engine.NavMesh.SamplePosition(V3(3, 0, 2), 2, Engine.NavMesh.AllAreas), false)
  Engine.Object.Destroy(ground)
  test.frames(1)
end)

test.case("an agent walks to its destination over frames and stops there", function()
  floor()
  local mesh = Engine.NavMeshBuilder.BuildNavMesh(0.2, 2)
  test.truthy(mesh.valid)
  local walker = Engine.GameObject("kinds_walker")
  walker.transform.position = V3(-5, 0, -5)
  local agent = walker:AddComponent("NavMeshAgent")
  agent.speed = 6
  agent.acceleration = 100
  agent.stoppingDistance = 0
  test.frames(1)
  test.truthy(agent.isOnNavMesh)
  test.truthy(agent:SetDestination(V3(5, 0, 5)))
  test.truthy(agent.pathPending or agent.hasPath)
  test.frames(2)
  test.truthy(agent.hasPath)
  test.eq(agent.pathStatus, Engine.NavMeshPathStatus.PathComplete)
  test.truthy(agent.remainingDistance > 10 and agent.remainingDistance < 14.2, tostring(agent.remainingDistance))
  test.frames(10)
  local p = walker.transform.position
  test.truthy(p.x > -5 and p.z > -5, "moving: " .. tostring(p))
  test.truthy(agent.velocity.magnitude > 1, tostring(agent.velocity))
  test["until"](function()
    local q = walker.transform.position
    return math.abs(q.x - 5) < 0.1 and math.abs(q.z - 5) < 0.1 and agent.velocity.magnitude < 0.01
  end, 120)
  test.eq(agent:SetDestination(V3(80, 0, 0)), false)  -- no mesh near it
  test.truthy(agent:Warp(V3(0, 0.2, 0)))
  test.near(walker.transform.position.x, 0, 0.05)
  test.truthy(not agent.hasPath)
  mesh:Remove()
end)
