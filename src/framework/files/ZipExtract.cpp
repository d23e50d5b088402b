/*
 * Walks a zip archive through libzip and writes its entries below one output folder. ZipWalk
 * yields each entry with its kind and its checked path steps; ExtractEntry refuses what must not
 * be written and otherwise pumps the data from ZipWalk::Read through a buffering FileSink into a
 * descriptor from ZipOutFolder. Paths are opened one step at a time relative to an already open
 * folder, so a symbolic link at any step below the root is noticed. Refusals come back as a
 * ZipOutcome, while damage and I/O failures throw ZipError.
 */
#include "framework/files/ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vastmoor {

namespace {

// zip_open reports only a number, so a temporary error object turns it into text. The text is
// copied before zip_error_fini releases it.
std::string zipOpenMessage(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string m = zip_error_strerror(&err);
  zip_error_fini(&err);
  return m;
}

std::string errnoText(int e) { return std::generic_category().message(e); }

// A local file header's fixed part; the name follows it.
constexpr std::uint64_t kLocalHeader = 30;

}  // namespace

// Resolves the name purely as text, keeping a stack of steps. For "a/../../b", a is pushed, the
// first ".." pops it, and the second finds the stack empty, so the name is refused even though b
// follows. "a/.." is accepted and gives no steps, meaning the out folder itself.
std::optional<std::vector<std::string>> SafeEntryPath(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t slash = name.find('/', at);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    // The steps later go to system calls as C strings, which would cut the name at an embedded NUL
    // and open a different path from the one checked.
    if (part.find('\0') != std::string_view::npos) return std::nullopt;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  return parts;
}

ZipWalk::ZipWalk(struct zip* z, std::string label) : zip_(z), label_(std::move(label)) {
  zip_int64_t n = zip_get_num_entries(z, 0);
  count_ = n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

ZipWalk ZipWalk::OpenFile(const std::string& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) throw ZipError(path + ": " + zipOpenMessage(code));
  return ZipWalk(z, path);
}

ZipWalk ZipWalk::OpenMemory(std::span<const std::uint8_t> bytes, std::string label) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string m = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw ZipError(label + ": " + m);
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    // On success the archive takes ownership of the source; only after a failed open must it be
    // freed here.
    zip_source_free(src);
    std::string m = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw ZipError(label + ": " + m);
  }
  zip_error_fini(&err);
  return ZipWalk(z, std::move(label));
}

ZipWalk::ZipWalk(ZipWalk&& o) noexcept
    : zip_(o.zip_), label_(std::move(o.label_)), count_(o.count_), next_(o.next_), consumed_(o.consumed_) {
  // Leaves the source closed, so that only one walk discards the archive.
  o.zip_ = nullptr;
}

ZipWalk& ZipWalk::operator=(ZipWalk&& o) noexcept {
  if (this != &o) {
    // Releases the archive this walk already holds before taking over the other one.
    Close();
    zip_ = o.zip_;
    o.zip_ = nullptr;
    label_ = std::move(o.label_);
    count_ = o.count_;
    next_ = o.next_;
    consumed_ = o.consumed_;
  }
  return *this;
}

ZipWalk::~ZipWalk() { Close(); }

void ZipWalk::Close() {
  // zip_discard closes without writing anything back. Nulling the pointer makes a second Close, or
  // the destructor after it, harmless.
  if (zip_) zip_discard(zip_);
  zip_ = nullptr;
}

bool ZipWalk::Next(ZipEntry& entry) {
  if (!zip_ || next_ >= count_) return false;
  // Advances before anything can throw, so a call after a failure moves on to the following entry.
  const std::uint64_t i = next_++;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
    throw ZipError(label_ + ": entry " + std::to_string(i + 1) + ": " + zip_strerror(zip_));
  entry = {};
  entry.index = i;
  entry.name = st.name;
  entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  entry.packedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  entry.kind = !entry.name.empty() && entry.name.back() == '/' ? ZipEntry::Kind::Folder : ZipEntry::Kind::File;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // For entries made on Unix the upper 16 bits of the attributes hold the file mode. A link is
  // recognised there because its name looks like any file's; this overrides the kind taken from
  // the trailing slash.
  if (zip_file_get_external_attributes(zip_, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & S_IFMT) == S_IFLNK)
    entry.kind = ZipEntry::Kind::SymbolicLink;
  entry.parts = SafeEntryPath(entry.name);
  // The local header: its fixed part, the name as stored and its own extra fields.
  const char* raw = zip_get_name(zip_, i, ZIP_FL_ENC_RAW);
  // Adds up the entry's share of the archive. A 5-byte name, one 9-byte extra field and 100 packed
  // bytes give 30 + 5 + (4 + 9) + 100 = 148; the 4 is each extra field's own id and length.
  std::uint64_t local = kLocalHeader + (raw ? std::strlen(raw) : entry.name.size());
  zip_int16_t extras = zip_file_extra_fields_count(zip_, i, ZIP_FL_LOCAL);
  for (zip_int16_t k = 0; k < extras; ++k) {
    zip_uint16_t length = 0;
    if (zip_file_extra_field_get(zip_, i, static_cast<zip_uint16_t>(k), nullptr, &length, ZIP_FL_LOCAL))
      local += 4 + length;
  }
  consumed_ += local + entry.packedSize;
  return true;
}

struct zip_file* ZipWalk::openEntry(const ZipEntry& entry) {
  zip_file_t* f = zip_fopen_index(zip_, entry.index, 0);
  if (!f) throw ZipError(label_ + ": entry '" + entry.name + "': " + zip_strerror(zip_));
  return f;
}

std::size_t ZipWalk::readSome(struct zip_file* f, const ZipEntry& entry, std::uint8_t* buf, std::size_t n) {
  zip_int64_t got = zip_fread(f, buf, n);
  if (got < 0) throw ZipError(label_ + ": entry '" + entry.name + "': " + zip_file_strerror(f));
  return static_cast<std::size_t>(got);
}

void ZipWalk::closeEntry(struct zip_file* f) { zip_fclose(f); }

ZipOutFolder::ZipOutFolder(const std::string& path) : path_(path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw ZipError(path + ": " + ec.message());
  root_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) throw ZipError(path + ": " + errnoText(errno));
}

ZipOutFolder::~ZipOutFolder() {
  if (root_ >= 0) ::close(root_);
}

void ZipOutFolder::CloseFolder(int fd) const {
  if (fd >= 0 && fd != root_) ::close(fd);
}

// Walks down holding one folder descriptor at a time, closing the parent once the child is open.
// With count 0 it returns root_ itself, which is why callers must use CloseFolder, which spares
// the root, rather than close.
int ZipOutFolder::OpenFolder(const std::vector<std::string>& parts, std::size_t count) {
  int dir = root_;
  std::string shown = path_;
  for (std::size_t i = 0; i < count; ++i) {
    const char* step = parts[i].c_str();
    shown += "/" + parts[i];
    // An existing name is accepted here; the openat below decides whether it really is a folder.
    if (::mkdirat(dir, step, 0755) != 0 && errno != EEXIST) {
      int e = errno;
      CloseFolder(dir);
      throw ZipError(shown + ": " + errnoText(e));
    }
    int next = ::openat(dir, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      int e = errno;
      struct stat st;
      // Opening a link with O_DIRECTORY and O_NOFOLLOW may report ENOTDIR instead of ELOOP, so the
      // step itself is examined to tell a link from a plain file. The errno is saved first because
      // these calls can change it.
      bool link = e == ELOOP || (::fstatat(dir, step, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
      CloseFolder(dir);
      if (link) return -1;
      throw ZipError(shown + ": " + errnoText(e));
    }
    CloseFolder(dir);
    dir = next;
  }
  return dir;
}

int ZipOutFolder::CreateFile(const std::vector<std::string>& parts) {
  // parts must not be empty, or size() - 1 would wrap round; ExtractEntry ensures this. The last
  // step is the file name, the ones before it are folders.
  int dir = OpenFolder(parts, parts.size() - 1);
  if (dir < 0) return -1;
  int fd = ::openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Saved before CloseFolder, whose close could overwrite it.
  int e = errno;
  CloseFolder(dir);
  if (fd < 0) {
    if (e == ELOOP) return -1;
    std::string shown = path_;
    for (const auto& p : parts) shown += "/" + p;
    throw ZipError(shown + ": " + errnoText(e));
  }
  return fd;
}

namespace {

// Collects writes into large ones.
class FileSink {
 public:
  FileSink(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) { buf_.reserve(kSize); }
  // Only closes: bytes still buffered when an exception unwinds are dropped, so a successful write
  // must end with finish.
  ~FileSink() {
    if (fd_ >= 0) ::close(fd_);
  }
  void put(const std::uint8_t* data, std::size_t n) {
    // Flushing first keeps the bytes in order. With 200 KiB buffered and 100 KiB arriving, the 200
    // go out and the 100 are buffered; a piece of 256 KiB or more is then written directly.
    if (buf_.size() + n > kSize) flush();
    if (n >= kSize) {
      writeAll(data, n);
      return;
    }
    buf_.insert(buf_.end(), data, data + n);
  }
  void finish() {
    flush();
    // Some write errors surface only at close, so its result is checked. fd_ is cleared before any
    // throw so that the destructor does not close the descriptor again.
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) throw ZipError(shown_ + ": " + errnoText(errno));
  }

 private:
  static constexpr std::size_t kSize = 256 * 1024;
  void flush() {
    writeAll(buf_.data(), buf_.size());
    buf_.clear();
  }
  void writeAll(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
      // write may accept only part of the data, so the loop goes on from where it stopped, and it
      // retries when a signal interrupts.
      ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw ZipError(shown_ + ": " + errnoText(errno));
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  int fd_;
  std::string shown_;
  std::vector<std::uint8_t> buf_;
};

}  // namespace

ZipOutcome ExtractEntry(ZipWalk& walk, ZipOutFolder& out, const ZipEntry& entry, std::size_t chunk) {
  // Both refusals come before anything touches the disk, and the first also guards the dereference
  // of parts below.
  if (!entry.parts) return ZipOutcome::Unsafe;
  if (entry.kind == ZipEntry::Kind::SymbolicLink) return ZipOutcome::SymbolicLink;
  const auto& parts = *entry.parts;
  // A folder entry such as "./" has no steps and simply opens the root.
  if (entry.kind == ZipEntry::Kind::Folder || parts.empty()) {
    if (entry.kind != ZipEntry::Kind::Folder) return ZipOutcome::Unsafe;  // a file named like the folder itself
    int dir = out.OpenFolder(parts, parts.size());
    if (dir < 0) return ZipOutcome::ThroughLink;
    out.CloseFolder(dir);
    return ZipOutcome::Folder;
  }
  int fd = out.CreateFile(parts);
  if (fd < 0) return ZipOutcome::ThroughLink;
  // The sink owns the descriptor from here on, so it is closed even when Read throws for a damaged
  // entry.
  FileSink sink(fd, out.path() + "/" + entry.name);
  walk.Read(entry, chunk, [&](const std::uint8_t* data, std::size_t n) { sink.put(data, n); });
  sink.finish();
  return ZipOutcome::Written;
}

}  // namespace vastmoor
