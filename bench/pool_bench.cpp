// What the object pool costs per frame: 1,000 pooled objects counting down (alive times of
// 0.5-2 s, so some 25 return and are handed out again each frame), stepped for 300 frames,
// against a plain loop over the same objects (each with its item) doing the same writes (count down, deactivate,
// reactivate at the root with a new time) in the same run. Runs interleave; prints each run's
// per-frame costs and `ratio pool_countdown VALUE` (median pool/plain; the goal is within 2x).
//   VM_POOL_BENCH_RUNS     runs of each side (default 5)
//   VM_POOL_BENCH_OBJECTS  pooled objects (default 1000)
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "PooledTemplate.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Prefab.h"
#include "framework/assets/ABManager.h"
#include "framework/assets/ABManifestLoader.h"
#include "framework/boot/TaskProxy.h"
#include "framework/files/FileUtil.h"
#include "framework/scene/ObjectPoolItem.h"
#include "framework/scene/ObjectPoolManager.h"

namespace {

namespace fs = std::filesystem;
using benchutil::settle;
constexpr const char* kBundle = benchutil::kPoolBundle;
constexpr const char* kTemplate = benchutil::kPoolTemplate;
constexpr int kFrames = 300;

using benchutil::aliveTime;

double poolRun(engine::Engine& e, int objects) {
  auto& pools = vastmoor::ObjectPoolManager::GetInstance();
  int next = 0;
  std::function<void(engine::GameObject*)> keep;
  int alive = 0;
  keep = [&](engine::GameObject*) { ++alive; };
  auto request = [&] { pools.GetObjFromPool(kBundle, kTemplate, aliveTime(next++), keep); };
  for (int i = 0; i < objects; ++i) request();
  while (alive < objects) e.step();
  const auto start = benchutil::Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    e.step();
    // The scripts ask for a new effect for every one that went back.
    const int back = static_cast<int>(pools.idleCount(kTemplate));
    for (int i = 0; i < back; ++i) request();
  }
  const double t = benchutil::seconds(benchutil::Clock::now() - start);
  pools.ClearAll(std::string(kTemplate));
  e.step();
  return t / kFrames;
}

double plainRun(engine::Engine& e, const engine::Prefab& prefab, int objects) {
  benchutil::PlainPool pool;
  for (int i = 0; i < objects; ++i) {
    // The same objects as the pool's, item included, so that the engine's own frame costs the same.
    engine::GameObject* g = prefab.Instantiate();
    g->AddComponent<vastmoor::ObjectPoolItem>();
    pool.add(g);
  }
  const auto start = benchutil::Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    e.step();
    pool.step(e.time().deltaTime());
  }
  const double t = benchutil::seconds(benchutil::Clock::now() - start);
  for (auto& o : pool.live) engine::Object::Destroy(o.go);
  e.step();
  return t / kFrames;
}

}  // namespace

int main() {
  const long runs = std::max(1L, benchutil::envLong("VM_POOL_BENCH_RUNS", 5));
  const int objects = static_cast<int>(std::max(1L, benchutil::envLong("VM_POOL_BENCH_OBJECTS", 1000)));
  engine::Log::setSink([](engine::LogType, std::string_view) {});
  const fs::path dir = fs::temp_directory_path() / ("vm_pool_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);

  int code = 0;
  {
    engine::Engine e;
    engine::Prefab* prefab = benchutil::loadPooledTemplate(e, dir);
    if (!prefab) {
      std::printf("bench: the template did not load\n");
      code = 1;
    } else {
      poolRun(e, objects);  // warm up both
      plainRun(e, *prefab, objects);
      std::vector<double> ratios, pool, plain;
      for (long r = 0; r < runs; ++r) {
        double a = 0, b = 0;
        if (r % 2 == 0) {
          a = poolRun(e, objects);
          b = plainRun(e, *prefab, objects);
        } else {
          b = plainRun(e, *prefab, objects);
          a = poolRun(e, objects);
        }
        pool.push_back(a);
        plain.push_back(b);
        ratios.push_back(a / b);
        std::printf("run %ld: pool %.1f us/frame, plain loop %.1f us/frame (%d objects)\n", r + 1, a * 1e6, b * 1e6,
                    objects);
      }
      std::printf("median: pool %.1f us/frame, plain loop %.1f us/frame\n", benchutil::median(pool) * 1e6,
                  benchutil::median(plain) * 1e6);
      benchutil::printRatio("pool_countdown", ratios);
    }
    engine::AssetBundle::UnloadAllAssetBundles(true);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}
