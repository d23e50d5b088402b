#pragma once
// Zip extraction for update packages: the archive's entries walked in order (libzip, through
// the central directory), each entry's name checked before anything is written, and files
// created below the out folder without following symbolic links. Entries that are absolute,
// climb out of the folder, or are symbolic links are refused; so is an entry whose path runs
// through a symbolic link already in the folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace vastmoor {

// A damaged archive or a failed write; the message names the archive and the entry.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder steps of an entry name below the out folder ("a/./b/../c" is a, c); null when the
// name is empty, absolute, or climbs out through "..". A folder name gives its own steps.
std::optional<std::vector<std::string>> SafeEntryPath(std::string_view name);

struct ZipEntry {
  enum class Kind { File, Folder, SymbolicLink };
  std::uint64_t index = 0;
  std::string name;
  Kind kind = Kind::File;
  std::uint64_t size = 0;
  std::uint64_t packedSize = 0;
  // Set when the name is safe (SafeEntryPath).
  std::optional<std::vector<std::string>> parts;
};

class ZipWalk {
 public:
  // Throws ZipError with libzip's reason.
  static ZipWalk OpenFile(const std::string& path);
  // The bytes must outlive the walk.
  static ZipWalk OpenMemory(std::span<const std::uint8_t> bytes, std::string label);
  ZipWalk(ZipWalk&&) noexcept;
  ZipWalk& operator=(ZipWalk&&) noexcept;
  ~ZipWalk();

  // The next entry in archive order; false after the last.
  bool Next(ZipEntry& entry);
  // Reads the entry's data in chunks of `chunk` bytes, calling sink(data, n) for each; throws
  // ZipError for data that does not inflate or whose CRC does not match.
  template <class Sink>
  void Read(const ZipEntry& entry, std::size_t chunk, Sink&& sink);
  // Archive bytes consumed so far (each entry's local header and packed data).
  std::uint64_t consumed() const { return consumed_; }
  const std::string& label() const { return label_; }
  bool isOpen() const { return zip_ != nullptr; }
  void Close();

 private:
  ZipWalk(struct zip* z, std::string label);
  struct zip_file* openEntry(const ZipEntry& entry);
  std::size_t readSome(struct zip_file* f, const ZipEntry& entry, std::uint8_t* buf, std::size_t n);
  void closeEntry(struct zip_file* f);

  struct zip* zip_ = nullptr;
  std::string label_;
  std::uint64_t count_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t consumed_ = 0;
};

template <class Sink>
void ZipWalk::Read(const ZipEntry& entry, std::size_t chunk, Sink&& sink) {
  std::vector<std::uint8_t> buf(chunk);
  struct zip_file* f = openEntry(entry);
  try {
    for (;;) {
      std::size_t n = readSome(f, entry, buf.data(), buf.size());
      if (n == 0) break;
      sink(buf.data(), n);
    }
  } catch (...) {
    closeEntry(f);
    throw;
  }
  closeEntry(f);
}

// Writes below one folder, never through a symbolic link: every folder step is opened with
// O_NOFOLLOW and files are created with O_NOFOLLOW.
class ZipOutFolder {
 public:
  // Creates the folder (with parents). Throws ZipError.
  explicit ZipOutFolder(const std::string& path);
  ~ZipOutFolder();
  ZipOutFolder(const ZipOutFolder&) = delete;
  ZipOutFolder& operator=(const ZipOutFolder&) = delete;

  // Creates the folders of parts[0..count). Returns the open folder (to close with
  // CloseFolder), or -1 when a step is a symbolic link; throws ZipError for other failures.
  int OpenFolder(const std::vector<std::string>& parts, std::size_t count);
  void CloseFolder(int fd) const;
  // Creates or truncates the file parts (the folders first); -1 when a step or the file is a
  // symbolic link. Throws ZipError for other failures.
  int CreateFile(const std::vector<std::string>& parts);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int root_ = -1;
};

// What happened to one entry.
enum class ZipOutcome { Written, Folder, Unsafe, SymbolicLink, ThroughLink };

// Extracts one entry (copying in `chunk`-byte pieces) and says what came of it; refused
// entries write nothing. Throws ZipError for a damaged entry or a failed write.
ZipOutcome ExtractEntry(ZipWalk& walk, ZipOutFolder& out, const ZipEntry& entry, std::size_t chunk);

}  // namespace vastmoor
