/*
 * Collects entries in memory and builds the whole zip archive there with libzip. toBytes first
 * checks that the table's assets have their entries, then adds bundle.json and, after it, the
 * entries in the order they were first added. libzip writes the archive when it is closed, so the
 * result is read back from the source afterwards.
 */
#include "engine/assets/BundleWriter.h"

#include <zip.h>

#include <cstring>
#include <memory>
#include <set>

namespace engine {
namespace {

// A fixed time stamp keeps the archive, and so its content hash, repeatable.
constexpr time_t kStamp = 315532800;  // 1980-01-01
// Deflating a small entry saves a few hundred bytes and costs an inflate at every load.
constexpr size_t kStoreBelow = 4096;

// The source borrows bytes without copying, so they must stay alive and unchanged until zip_close.
// The size rule overrides compress: 4095 bytes are stored, 4096 deflated.
void add(zip_t* z, const std::string& name, const Bytes& bytes, bool compress) {
  zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
  if (!s) throw BundleError(std::string("bundle writer: ") + zip_strerror(z));
  zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(s);
    throw BundleError("bundle writer: cannot add \"" + name + "\": " + zip_strerror(z));
  }
  auto i = static_cast<zip_uint64_t>(index);
  const bool deflate = compress && bytes.size() >= kStoreBelow;
  zip_set_file_compression(z, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  zip_file_set_mtime(z, i, kStamp, 0);
}

}  // namespace

// Adding a name again replaces its bytes and flag but keeps its first position in the archive.
void BundleWriter::addEntry(std::string name, Bytes bytes, bool compress) {
  for (auto& e : entries_) {
    if (e.name == name) {
      e.bytes = std::move(bytes);
      e.compress = compress;
      return;
    }
  }
  entries_.push_back({std::move(name), std::move(bytes), compress});
}

Bytes BundleWriter::toBytes() const {
  std::set<std::string> names;
  for (const auto& e : entries_) names.insert(e.name);
  for (const auto& a : toc_.assets)
    if (!names.count(a.entry)) throw BundleError("bundle writer: no entry \"" + a.entry + "\" for " + a.name);
  const std::string tocText = toc_.toJson();
  const Bytes tocBytes(tocText.begin(), tocText.end());

  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) throw BundleError(std::string("bundle writer: ") + zip_error_strerror(&err));
  // The archive drops its own reference when it is closed; this extra one, released by holder,
  // keeps the source readable after zip_close.
  zip_source_keep(out);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> holder(out, zip_source_free);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) throw BundleError(std::string("bundle writer: ") + zip_error_strerror(&err));
  try {
    add(z, BundleToc::kEntry, tocBytes, true);
    for (const auto& e : entries_) add(z, e.name, e.bytes, e.compress);
  } catch (...) {
    zip_discard(z);
    throw;
  }
  if (zip_close(z) != 0) {
    // A failed close leaves the archive open, so it still has to be discarded, and its message is
    // copied first.
    std::string m = zip_strerror(z);
    zip_discard(z);
    throw BundleError("bundle writer: " + m);
  }
  Bytes result;
  if (zip_source_open(out) != 0) throw BundleError("bundle writer: cannot read the archive back");
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  if (size > 0) {
    result.resize(static_cast<std::size_t>(size));
    zip_int64_t n = zip_source_read(out, result.data(), result.size());
    // A short read empties result, so the test after the close reports it along with a failed
    // tell.
    if (n != size) result.clear();
  }
  zip_source_close(out);
  if (size < 0 || (size > 0 && result.empty())) throw BundleError("bundle writer: cannot read the archive back");
  return result;
}

}  // namespace engine
