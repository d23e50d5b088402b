#pragma once
// Shared helpers for the bundle tests: a scratch folder, bundles written with the
// packer's writer, generated images and clips, a frame loop that waits for operations.
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Engine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"

namespace assetstest {

namespace fs = std::filesystem;

inline engine::Bytes bytesOf(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

// Any zip archive, written by libzip with the given method and comment: for tables of
// contents and entry layouts the bundle writer would never produce.
inline engine::Bytes zipOf(const std::vector<std::pair<std::string, engine::Bytes>>& files,
                           zip_int32_t method = ZIP_CM_DEFAULT, const char* comment = nullptr) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  for (const auto& [name, bytes] : files) {
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    auto i = static_cast<zip_uint64_t>(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8));
    zip_set_file_compression(z, i, method, 0);
  }
  if (comment) zip_set_archive_comment(z, comment, static_cast<zip_uint16_t>(std::string(comment).size()));
  zip_close(z);
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  engine::Bytes b(static_cast<std::size_t>(zip_source_tell(out)));
  zip_source_seek(out, 0, SEEK_SET);
  zip_source_read(out, b.data(), b.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return b;
}

inline engine::Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::pair<std::string, engine::Bytes>> raw;
  for (const auto& [name, text] : files) raw.emplace_back(name, bytesOf(text));
  return zipOf(raw);
}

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
