#include "engine/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {
namespace {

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

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::error_code& error) {
  return readAll<std::vector<std::uint8_t>>(path, error);
}

std::optional<std::string> readFileText(const std::filesystem::path& path, std::error_code& error) {
  return readAll<std::string>(path, error);
}

}  // namespace engine
