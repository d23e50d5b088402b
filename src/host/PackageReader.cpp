/*
 * Keeps one read-only libzip handle open for the object's lifetime and looks entries up in it by
 * exact name. exists() and read() each take the same non-recursive mutex, so neither may call the
 * other. A missing or unreadable entry gives nullopt, while only a failed open throws.
 */
#include "host/PackageReader.h"

#include <zip.h>

#include <stdexcept>

namespace host {

PackageReader::PackageReader(const std::string& archivePath) : _path(archivePath) {
  int err = 0;
  _zip = zip_open(archivePath.c_str(), ZIP_RDONLY, &err);
  if (!_zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw std::runtime_error("cannot open package " + archivePath + ": " + why);
  }
}

PackageReader::~PackageReader() {
  // Discarding closes the archive without trying to write anything back.
  if (_zip) zip_discard(_zip);
}

std::string PackageReader::assetsRoot() const { return "jar:file://" + _path + "!/assets"; }

bool PackageReader::exists(const std::string& entry) const {
  std::lock_guard lock(_mutex);
  return zip_name_locate(_zip, entry.c_str(), 0) >= 0;
}

std::optional<std::string> PackageReader::read(const std::string& entry) const {
  std::lock_guard lock(_mutex);
  zip_int64_t index = zip_name_locate(_zip, entry.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  // The buffer below is sized from this figure, so an entry without a known size is given up.
  if (zip_stat_index(_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen_index(_zip, static_cast<zip_uint64_t>(index), 0);
  if (!f) return std::nullopt;
  std::string bytes(static_cast<size_t>(st.size), '\0');
  zip_int64_t got = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
  zip_fclose(f);
  // A short read counts as failure, so callers never get truncated bytes.
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
  return bytes;
}

std::optional<std::string> PackageReader::entryOfJarPath(const std::string& path) {
  if (path.rfind("jar", 0) != 0) return std::nullopt;
  auto bang = path.find("!/");
  if (bang == std::string::npos) return std::nullopt;
  std::string entry = path.substr(bang + 2);
  // A folder path may carry doubled slashes when a name is joined to "assets/".
  std::string clean;
  // Entry names must match exactly, so "assets//a" is reduced to "assets/a"; a leading slash is
  // kept.
  for (char c : entry) {
    if (c == '/' && !clean.empty() && clean.back() == '/') continue;
    clean += c;
  }
  return clean;
}

}  // namespace host
