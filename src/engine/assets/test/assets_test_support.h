#pragma once
// Shared helpers for the bundle tests: a scratch folder, bundles written with the
// packer's writer, generated images and clips, a frame loop that waits for operations.
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/AsyncOperation.h"
#include "engine/Engine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"

namespace assetstest {

namespace fs = std::filesystem;

inline engine::Bytes bytesOf(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& tag) {
    path = fs::temp_directory_path() / ("vm_assets_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& rel) const { return (path / rel).string(); }
  void write(const std::string& rel, const std::string& text) const {
    engine::packfiles::write(path / rel, bytesOf(text));
  }
};

struct Entry {
  std::string name;
  engine::AssetType type;
  engine::Bytes bytes;
  std::string scene;
};

inline engine::Bytes bundleBytes(const std::string& bundleName, const std::vector<Entry>& entries) {
  engine::BundleToc toc;
  toc.name = bundleName;
  for (std::size_t i = 0; i < entries.size(); ++i)
    toc.assets.push_back({entries[i].name, entries[i].type, "e/" + std::to_string(i), entries[i].scene});
  engine::BundleWriter w(toc);
  for (std::size_t i = 0; i < entries.size(); ++i) w.addEntry("e/" + std::to_string(i), entries[i].bytes);
  return w.toBytes();
}

// A w x h PNG whose pixel (x, y) is (x, y, x + y, 255).
engine::Bytes makePng(int w, int h);
// A mono or stereo Ogg Vorbis clip of a sine tone; empty when libvorbisenc is missing.
engine::Bytes makeOgg(int channels, int rate, int frames);

// Steps the engine until the operation is done; false when it never finished.
inline bool stepUntilDone(engine::Engine& e, const std::shared_ptr<engine::AsyncOperation>& op, int maxFrames = 20000) {
  for (int i = 0; i < maxFrames && !op->isDone(); ++i) {
    e.step();
    if (!op->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return op->isDone();
}

// Leaves no bundle loaded behind a test.
struct UnloadAll {
  ~UnloadAll() { engine::AssetBundle::UnloadAllAssetBundles(true); }
};

}  // namespace assetstest
