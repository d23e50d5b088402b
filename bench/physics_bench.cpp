// Ray casts of the engine's physics (exact shapes, a pass over the live colliders) beside
// Bullet's own ray test (its broadphase tree and convex casts) over the same boxes and balls.
// Last line: `ratio physics_raycast <engine time / Bullet time>`, the median of interleaved
// rounds. VM_BENCH_COLLIDERS (default 500) and VM_BENCH_RAYS (default 20000) set the load.
// Bullet's casts also report rays that pass a box edge within its cast tolerance (about a
// millimetre), so its hit count runs slightly above the exact one.

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "BenchUtil.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace {

using engine::Vector3;

struct Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  ~Bullet() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

}  // namespace

int main() {
  const long colliders = benchutil::envLong("VM_BENCH_COLLIDERS", 500);
  const long rays = benchutil::envLong("VM_BENCH_RAYS", 20000);
  engine::Engine e;
  Bullet bt;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(-50, 50), size(0.5f, 3);
  for (long i = 0; i < colliders; ++i) {
    Vector3 p{place(rng), place(rng) * 0.2f, place(rng)};
    auto* g = engine::GameObject::Create("c");
    g->transform()->setPosition(p);
    auto obj = std::make_unique<btCollisionObject>();
    if (i % 2) {
      float s = size(rng);
      g->AddComponent<engine::physics::BoxCollider>()->setSize({s, s, s});
      bt.shapes.push_back(std::make_unique<btBoxShape>(btVector3(s, s, s) * 0.5f));
    } else {
      float r = size(rng) * 0.5f;
      g->AddComponent<engine::physics::SphereCollider>()->setRadius(r);
      bt.shapes.push_back(std::make_unique<btSphereShape>(r));
    }
    obj->setCollisionShape(bt.shapes.back().get());
    obj->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    bt.world.addCollisionObject(obj.get());
    bt.objects.push_back(std::move(obj));
  }
  bt.world.updateAabbs();
  std::vector<engine::Ray> probes;
  for (long i = 0; i < rays; ++i)
    probes.emplace_back(Vector3{place(rng), 20, place(rng)}, Vector3{place(rng) * 0.01f, -1, place(rng) * 0.01f});
  int hitsOurs = 0, hitsBullet = 0;
  std::vector<double> ratios;
  for (int round = 0; round < 7; ++round) {
    auto t0 = benchutil::Clock::now();
    hitsOurs = 0;
    for (const auto& r : probes) hitsOurs += engine::physics::RaycastFirst(r, 100, -1).has_value();
    auto t1 = benchutil::Clock::now();
    hitsBullet = 0;
    for (const auto& r : probes) {
      btVector3 from(r.origin.x, r.origin.y, r.origin.z);
      btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * 100;
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      bt.world.rayTest(from, to, cb);
      hitsBullet += cb.hasHit();
    }
    auto t2 = benchutil::Clock::now();
    ratios.push_back(benchutil::seconds(t1 - t0) / benchutil::seconds(t2 - t1));
    std::printf("round %d: engine %.3f s, Bullet %.3f s\n", round, benchutil::seconds(t1 - t0),
                benchutil::seconds(t2 - t1));
  }
  std::printf("%ld colliders, %ld rays: %d hits (engine), %d hits (Bullet)\n", colliders, rays, hitsOurs, hitsBullet);
  benchutil::printRatio("physics_raycast", ratios);
  return 0;
}
