#pragma once
// The pooled effect template both the pool and the crowd benchmarks count down: a data folder
// with the bundle manifest and one bundle holding an empty "Spark" template, loaded through the
// framework as a game loads it; and the plain loop both compare the pool with.
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Prefab.h"
#include "framework/assets/ABManager.h"
#include "framework/files/FileUtil.h"

namespace benchutil {

constexpr const char* kPoolBundle = "fx/spark.ab";
constexpr const char* kPoolTemplate = "Assets/Game/Fx/spark.prefab.json";

// The i-th pooled object's alive time, spread over 0.5-2 s.
inline float aliveTime(int i) { return 0.5f + 1.5f * static_cast<float>((i * 7919) % 1000) / 1000.0f; }

// The pool's countdowns by hand: objects go idle when their time runs out and come back at once
// with the next alive time, as the scripts ask for a new effect for every one that went back.
struct PlainPool {
  struct Obj {
    engine::GameObject* go;
    float left;
  };
  std::vector<Obj> live;
  std::deque<engine::GameObject*> idle;
  int next = 0;
  void add(engine::GameObject* g) { live.push_back({g, aliveTime(next++)}); }
  void step(float dt) {
    for (auto& o : live) {
      if (o.left <= 0) continue;
      o.left -= dt;
      if (o.left <= 0) {
        o.go->SetActive(false);
        idle.push_back(o.go);
      }
    }
    for (auto& o : live) {
      if (o.left > 0 || idle.empty()) continue;
      engine::GameObject* g = idle.front();
      idle.pop_front();
      g->SetActive(true);
      g->transform()->SetParent(nullptr);
      o = {g, aliveTime(next++)};
    }
  }
};

inline void writeBundle(const std::filesystem::path& dir, const std::string& name, engine::AssetType type,
                        const std::string& asset, const std::string& bytes) {
  engine::BundleToc toc;
  toc.name = name;
  toc.assets.push_back({asset, type, "e/0", {}});
  engine::BundleWriter w(toc);
  w.addEntry("e/0", engine::Bytes(bytes.begin(), bytes.end()));
  const engine::Bytes out = w.toBytes();
  std::filesystem::create_directories((dir / name).parent_path());
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A frame, then a moment for the file workers to post their results.
inline void settle(engine::Engine& e) {
  e.step();
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Writes the data folder at dir, points the resource search path at it and loads the template;
// null when it does not load.
inline engine::Prefab* loadPooledTemplate(engine::Engine& e, const std::filesystem::path& dir) {
  engine::AssetBundleManifest m;
  m.add(kPoolBundle, {});
  writeBundle(dir, "AssetBundles", engine::AssetType::AssetBundleManifest, "AssetBundleManifest", m.toJson());
  writeBundle(dir, kPoolBundle, engine::AssetType::Prefab, kPoolTemplate, R"({"format": 1, "root": {"name": "Spark"}})");
  vastmoor::FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
  bool ready = false;
  vastmoor::ABManager::Instance().Init([&] { ready = true; });
  for (int i = 0; i < 10000 && !ready; ++i) settle(e);
  engine::Prefab* prefab = nullptr;
  vastmoor::ABManager::Instance().LoadSingleObject(kPoolBundle, kPoolTemplate, [&](engine::Object* o) {
    prefab = dynamic_cast<engine::Prefab*>(o);
  });
  for (int i = 0; i < 10000 && !prefab; ++i) settle(e);
  return prefab;
}

}  // namespace benchutil
