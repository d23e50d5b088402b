#include "engine/assets/BundleArchive.h"

#include <zip.h>

#include <memory>
#include <optional>

#include "engine/FileBytes.h"
#include "engine/assets/ZipReader.h"

namespace engine {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zipMessage(zip_error_t& err) {
  std::string m = zip_error_strerror(&err);
  zip_error_fini(&err);
  return m;
}

Bytes readEntry(zip_t* z, const std::string& name, const std::string& file, std::uint64_t& budget) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    throw BundleError(file + ": entry \"" + name + "\" is missing");
  if (st.size > budget) throw BundleError(file + ": entry \"" + name + "\" is too large");
  budget -= st.size;
  std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(z, st.index, 0));
  if (!f) throw BundleError(file + ": entry \"" + name + "\" cannot be opened: " + zip_strerror(z));
  Bytes out(static_cast<std::size_t>(st.size));
  std::uint64_t got = 0;
  while (got < st.size) {
    zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - got);
    if (n < 0) throw BundleError(file + ": entry \"" + name + "\" is corrupted: " + zip_file_strerror(f.get()));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // One more read reaches the end, where the checksum is verified.
  char extra;
  zip_int64_t tail = zip_fread(f.get(), &extra, 1);
  if (got != st.size || tail != 0)
    throw BundleError(file + ": entry \"" + name + "\" is corrupted" +
                      (tail < 0 ? std::string(": ") + zip_file_strerror(f.get()) : std::string()));
  return out;
}

// The plain archives the packer writes, without libzip; null sends the bytes to the full
// reader, which takes what this does not and words every error.
std::optional<BundleArchive> readQuick(const Bytes& bytes, const std::string& file) {
  auto zip = ZipReader::open(bytes);
  if (!zip) return std::nullopt;
  const ZipReader::Entry* tocEntry = zip->find(BundleToc::kEntry);
  if (!tocEntry) return std::nullopt;
  std::uint64_t budget = BundleArchive::kMaxUnpackedBytes;
  if (tocEntry->size > budget) return std::nullopt;
  budget -= tocEntry->size;
  auto tocBytes = zip->read(*tocEntry);
  if (!tocBytes) return std::nullopt;
  BundleArchive out;
  out.toc = BundleToc::parse(std::string_view(reinterpret_cast<const char*>(tocBytes->data()), tocBytes->size()), file);
  for (const auto& a : out.toc.assets) {
    if (out.entries.count(a.entry)) continue;
    const ZipReader::Entry* e = zip->find(a.entry);
    if (!e || e->size > budget) return std::nullopt;
    budget -= e->size;
    auto data = zip->read(*e);
    if (!data) return std::nullopt;
    out.entries.emplace(a.entry, std::move(*data));
  }
  return out;
}

}  // namespace

BundleArchive BundleArchive::read(const Bytes& bytes, const std::string& file) {
  if (bytes.empty()) throw BundleError(file + ": empty file, not a bundle");
  if (auto quick = readQuick(bytes, file)) return std::move(*quick);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) throw BundleError(file + ": " + zipMessage(err));
  zip_t* raw = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!raw) {
    zip_source_free(src);
    throw BundleError(file + ": not a bundle archive (" + zipMessage(err) + ")");
  }
  zip_error_fini(&err);
  std::unique_ptr<zip_t, ArchiveCloser> z(raw);
  std::uint64_t budget = kMaxUnpackedBytes;
  BundleArchive out;
  Bytes tocBytes = readEntry(z.get(), BundleToc::kEntry, file, budget);
  out.toc = BundleToc::parse(std::string_view(reinterpret_cast<const char*>(tocBytes.data()), tocBytes.size()), file);
  for (const auto& a : out.toc.assets) {
    if (out.entries.count(a.entry)) continue;
    out.entries.emplace(a.entry, readEntry(z.get(), a.entry, file, budget));
  }
  return out;
}

Bytes BundleArchive::readFile(const std::string& path) {
  std::error_code error;
  std::optional<Bytes> bytes = readFileBytes(path, error);
  if (!bytes) throw BundleError(path + ": cannot read the file: " + error.message());
  return std::move(*bytes);
}

}  // namespace engine
