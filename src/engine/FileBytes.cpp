/*
 * Reads whole files into a byte vector or a string, from the file system or from the application
 * package. The two public read functions clear the error, then choose by path prefix: a "jar:"
 * path goes to the installed package reader, any other to the read loop over a file descriptor.
 * The installed reader is the only shared state, and a mutex guards the pointer to it.
 */
#include "engine/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace engine {
namespace {

std::mutex gPackageMutex;
std::shared_ptr<const PackageFileReader> gPackageReader;

std::optional<std::string> readPackage(const std::string& path, std::error_code& error) {
  std::shared_ptr<const PackageFileReader> reader;
  {
    // The lock covers only the pointer copy, so package reads can run in parallel. The copy also
    // keeps the reader alive if another thread replaces it during the call.
    std::lock_guard lock(gPackageMutex);
    reader = gPackageReader;
  }
  std::optional<std::string> bytes;
  if (reader) bytes = (*reader)(path);
  if (!bytes) error = std::make_error_code(std::errc::no_such_file_or_directory);
  return bytes;
}

template <class Buffer>
std::optional<Buffer> readAll(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error.assign(errno, std::system_category());
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error.assign(errno, std::system_category());
    return std::nullopt;
  }
  // Sized for the file as it is now, plus one byte so its end is seen without a second grow.
  Buffer b(static_cast<std::size_t>(st.st_size) + 1, {});
  std::size_t got = 0;
  for (;;) {
    // A steady 10-byte file gets 11 bytes: one read can bring 10, the next asks for 1 and returns
    // 0, the end. If the file grew and filled the buffer, doubling keeps the requested length
    // above zero, since a zero-length read would look like the end.
    if (got == b.size()) b.resize(b.size() * 2);
    const ssize_t n = ::read(fd, b.data() + got, b.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error.assign(errno, std::system_category());
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  b.resize(got);
  return b;
}

}  // namespace

void setPackageFileReader(PackageFileReader reader) {
  auto next = reader ? std::make_shared<const PackageFileReader>(std::move(reader)) : nullptr;
  std::lock_guard lock(gPackageMutex);
  gPackageReader = std::move(next);
}

bool isPackagePath(std::string_view path) { return path.starts_with("jar:"); }

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (isPackagePath(path.native())) {
    auto text = readPackage(path.native(), error);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
  }
  return readAll<std::vector<std::uint8_t>>(path, error);
}

std::optional<std::string> readFileText(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  if (isPackagePath(path.native())) return readPackage(path.native(), error);
  return readAll<std::string>(path, error);
}

}  // namespace engine
