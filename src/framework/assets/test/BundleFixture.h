#pragma once
// Test helper: a scratch resource folder that FileUtil searches, bundles written with the
// packer's writer, a manifest bundle, an engine to step, and fresh manager singletons.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "framework/assets/ABManager.h"
#include "framework/assets/ABManifestLoader.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/test_support/StepUntil.h"

namespace vastmoor::testing {

namespace fs = std::filesystem;

struct BundleAsset {
  std::string name;
  engine::AssetType type;
  std::string bytes;
};

class BundleFixture : public ::testing::Test {
 protected:
  BundleFixture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("vm_abm_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    resetAll();
    GameDebug::DEBUG = true;
    FileUtil::Instance().SetResSearchPath({dir.string() + "/"});
    engine = std::make_unique<engine::Engine>();
  }
  ~BundleFixture() override {
    engine::AssetBundle::UnloadAllAssetBundles(true);
    engine.reset();
    resetAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static void resetAll() {
    // A read an earlier case started must not race the files the next case rewrites.
    engine::AssetWorker::waitIdle();
    ABManager::Instance().ResetForTests();
    ABManifestLoader::Instance().ResetForTests();
    FileUtil::Instance().ResetForTests();
    TaskProxy::ResetForTests();
  }

  static engine::Bytes bytesOf(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

  void writeFile(const std::string& rel, const engine::Bytes& bytes) const {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A bundle file named like its bundle; text assets unless told otherwise.
  void writeBundle(const std::string& name, const std::vector<BundleAsset>& assets,
                   const std::string& fileName = {}) const {
    engine::BundleToc toc;
    toc.name = name;
    for (std::size_t i = 0; i < assets.size(); ++i)
      toc.assets.push_back({assets[i].name, assets[i].type, "e/" + std::to_string(i), {}});
    engine::BundleWriter w(toc);
    for (std::size_t i = 0; i < assets.size(); ++i) w.addEntry("e/" + std::to_string(i), bytesOf(assets[i].bytes));
    writeFile(fileName.empty() ? name : fileName, w.toBytes());
  }

  void writeTextBundle(const std::string& name, const std::vector<std::string>& texts = {}) const {
    std::vector<BundleAsset> assets;
    for (const auto& t : texts) assets.push_back({t, engine::AssetType::TextAsset, "text of " + t});
    writeBundle(name, assets);
  }

  // The manifest bundle listing each bundle with its direct dependencies, in build order.
  void writeManifest(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles) const {
    engine::AssetBundleManifest m;
    for (const auto& [name, deps] : bundles) m.add(name, deps);
    writeBundle("AssetBundles", {{"AssetBundleManifest", engine::AssetType::AssetBundleManifest, m.toJson()}});
  }

  // Runs the manifest load as the start sequence does and waits for its continuation.
  void loadManifest() {
    bool done = false;
    ABManager::Instance().Init([&done] { done = true; });
    ASSERT_TRUE(stepUntil([&] { return done; }));
  }

  bool stepUntil(const std::function<bool()>& cond, int maxFrames = 20000) {
    return StepUntil(*engine, cond, Frames(maxFrames));
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine->step();
  }

  ABManager& abm() { return ABManager::Instance(); }
  const ABRelation* relation(const std::string& name) {
    auto it = abm().bundles().find(name);
    return it == abm().bundles().end() ? nullptr : &it->second;
  }

  fs::path dir;
  std::unique_ptr<engine::Engine> engine;
};

}  // namespace vastmoor::testing
