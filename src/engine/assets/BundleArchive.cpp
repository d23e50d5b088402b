/*
 * Opens a packed bundle held in memory, reads its table of contents, totals what it would inflate
 * to and hands out entries on demand. open() tries ZipReader first and turns to libzip when
 * openQuick leaves quick_ unset, so an opened archive is served by just one of quick_ and full_.
 * Either way the recorded total is held against the process-wide limit before an asset's entry is
 * inflated. Later entry() calls read from the same packed bytes_, which both readers borrow.
 */
#include "engine/assets/BundleArchive.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "engine/FileBytes.h"

namespace engine {
namespace {

std::atomic<std::uint64_t> gMaxInflatedBytes{BundleArchive::kDefaultMaxInflatedBytes};

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The text belongs to err, so it is copied out before zip_error_fini releases it.
std::string zipMessage(zip_error_t& err) {
  std::string m = zip_error_strerror(&err);
  zip_error_fini(&err);
  return m;
}

std::string overLimit(const std::string& file, std::uint64_t size, std::uint64_t limit) {
  return file + ": the bundle inflates to " + std::to_string(size) + " bytes, over the bundle inflate limit (" +
         "maxInflatedBytes) of " + std::to_string(limit) + " bytes";
}

// Sums recorded sizes, saturating, so a crafted size cannot wrap past the limit.
void add(std::uint64_t& total, std::uint64_t size) { total = size > UINT64_MAX - total ? UINT64_MAX : total + size; }

// Gives back both the recorded size and the index. The index lets readEntry open the entry without
// a second name lookup and lets openFull tell when two assets share one.
std::uint64_t statSize(zip_t* z, const std::string& name, const std::string& file, zip_uint64_t& index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      !(st.valid & ZIP_STAT_INDEX))
    throw BundleError(file + ": entry \"" + name + "\" is missing");
  index = st.index;
  return st.size;
}

// The buffer is allocated at the full recorded size up front, which is why openFull compares the
// table's size with the limit before it calls this.
Bytes readEntry(zip_t* z, const std::string& name, const std::string& file) {
  zip_uint64_t index = 0;
  const std::uint64_t size = statSize(z, name, file, index);
  if (size > SIZE_MAX) throw BundleError(file + ": entry \"" + name + "\" is too large for this machine");
  std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(z, index, 0));
  if (!f) throw BundleError(file + ": entry \"" + name + "\" cannot be opened: " + zip_strerror(z));
  Bytes out(static_cast<std::size_t>(size));
  std::uint64_t got = 0;
  while (got < size) {
    zip_int64_t n = zip_fread(f.get(), out.data() + got, size - got);
    if (n < 0) throw BundleError(file + ": entry \"" + name + "\" is corrupted: " + zip_file_strerror(f.get()));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // One more read reaches the end, where the checksum is verified.
  char extra;
  zip_int64_t tail = zip_fread(f.get(), &extra, 1);
  if (got != size || tail != 0)
    throw BundleError(file + ": entry \"" + name + "\" is corrupted" +
                      (tail < 0 ? std::string(": ") + zip_file_strerror(f.get()) : std::string()));
  return out;
}

BundleToc parseToc(const Bytes& bytes, const std::string& file) {
  return BundleToc::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
}

}  // namespace

// Relaxed order is enough: the limit is a lone number and no other data is published through it.
std::uint64_t BundleArchive::maxInflatedBytes() { return gMaxInflatedBytes.load(std::memory_order_relaxed); }
void BundleArchive::setMaxInflatedBytes(std::uint64_t limit) {
  gMaxInflatedBytes.store(limit, std::memory_order_relaxed);
}

BundleArchive::BundleArchive(Bytes bytes, std::string file) : file_(std::move(file)), bytes_(std::move(bytes)) {}

BundleArchive::~BundleArchive() {
  // Runs while bytes_ still exists, which matters because the libzip source reads from that buffer
  // without owning it.
  if (full_) zip_discard(full_);
}

std::shared_ptr<const BundleArchive> BundleArchive::open(Bytes bytes, const std::string& file) {
  if (bytes.empty()) throw BundleError(file + ": empty file, not a bundle");
  std::shared_ptr<BundleArchive> a(new BundleArchive(std::move(bytes), file));
  a->openQuick();
  if (!a->quick_) a->openFull();
  return a;
}

// The plain archives the packer writes, without libzip; leaves quick_ unset to send the
// archive to the full reader, which takes what this does not and words every error.
void BundleArchive::openQuick() {
  // A plain return hands the archive to openFull, while a throw ends the open for good: that
  // happens for a size over the limit or a table that BundleToc::parse rejects.
  auto zip = ZipReader::open(bytes_);
  if (!zip) return;
  const ZipReader::Entry* tocEntry = zip->find(BundleToc::kEntry);
  if (!tocEntry) return;
  const std::uint64_t limit = maxInflatedBytes();
  if (tocEntry->size > limit) throw BundleError(overLimit(file_, tocEntry->size, limit));
  BundleToc toc;
  // The writer stores small tables as they are: parse those in place.
  if (auto view = zip->storedView(*tocEntry)) {
    toc = BundleToc::parse(std::string_view(reinterpret_cast<const char*>(view->data()), view->size()), file_);
  } else {
    auto tocBytes = zip->read(*tocEntry);
    if (!tocBytes) return;
    toc = parseToc(*tocBytes, file_);
  }
  std::uint64_t total = tocEntry->size;
  // Each entry counts once, however many assets share it.
  std::vector<const ZipReader::Entry*> named;
  named.reserve(toc.assets.size());
  for (const auto& a : toc.assets) {
    const ZipReader::Entry* e = zip->find(a.entry);
    if (!e) return;
    named.push_back(e);
  }
  // Sorting brings equal pointers together for unique. With a 200-byte table and two assets that
  // share a 1000-byte entry, named shrinks from two pointers to one and total is 1200, not 2200.
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  for (const ZipReader::Entry* e : named) add(total, e->size);
  if (total > limit) throw BundleError(overLimit(file_, total, limit));
  toc_ = std::move(toc);
  inflatedSize_ = total;
  // Set last, since open() takes a filled quick_ as the sign that this reader succeeded.
  quick_ = std::move(zip);
}

void BundleArchive::openFull() {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &err);
  if (!src) throw BundleError(file_ + ": " + zipMessage(err));
  zip_t* raw = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!raw) {
    // libzip takes over the source only when the open succeeds, so on failure it still has to be
    // freed here.
    zip_source_free(src);
    throw BundleError(file_ + ": not a bundle archive (" + zipMessage(err) + ")");
  }
  zip_error_fini(&err);
  // Stored before the checks below, so that the destructor discards the archive if one of them
  // throws.
  full_ = raw;
  const std::uint64_t limit = maxInflatedBytes();
  zip_uint64_t index = 0;
  std::uint64_t total = statSize(full_, BundleToc::kEntry, file_, index);
  if (total > limit) throw BundleError(overLimit(file_, total, limit));
  BundleToc toc = parseToc(readEntry(full_, BundleToc::kEntry, file_), file_);
  std::set<zip_uint64_t> counted;
  for (const auto& a : toc.assets) {
    const std::uint64_t size = statSize(full_, a.entry, file_, index);
    if (counted.insert(index).second) add(total, size);
  }
  if (total > limit) throw BundleError(overLimit(file_, total, limit));
  toc_ = std::move(toc);
  inflatedSize_ = total;
}

std::shared_ptr<const Bytes> BundleArchive::entry(const std::string& name) const {
  if (quick_) {
    const ZipReader::Entry* e = quick_->find(name);
    if (!e) throw BundleError(file_ + ": entry \"" + name + "\" is missing");
    auto data = std::make_shared<Bytes>();
    if (!quick_->readInto(*e, *data))
      throw BundleError(file_ + ": entry \"" + name + "\" is corrupted (it does not inflate to its recorded size " +
                        "and checksum)");
    return data;
  }
  // Held until the buffer is filled, because readEntry's lookup, reads and error texts all go
  // through the shared full_ handle.
  std::lock_guard lock(fullMutex_);
  return std::make_shared<const Bytes>(readEntry(full_, name, file_));
}

Bytes BundleArchive::readFile(const std::string& path) {
  std::error_code error;
  std::optional<Bytes> bytes = readFileBytes(path, error);
  if (!bytes) throw BundleError(path + ": cannot read the file: " + error.message());
  return std::move(*bytes);
}

}  // namespace engine
