/*
 * Reads, writes and lists files for the packer steps. Failures found through error codes or the
 * stream state are thrown as BundleError with the path in the text. Listed paths come back sorted,
 * so the result does not depend on the order in which the file system enumerates a folder.
 */
#include "engine/assets/pack/PackFiles.h"

#include <algorithm>
#include <fstream>

#include "engine/FileBytes.h"

namespace engine::packfiles {

namespace fs = std::filesystem;

Bytes read(const fs::path& p) {
  std::error_code error;
  std::optional<Bytes> bytes = readFileBytes(p, error);
  if (!bytes) throw BundleError("cannot read \"" + p.string() + "\": " + error.message());
  return std::move(*bytes);
}

void write(const fs::path& p, const Bytes& b) {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  if (ec) throw BundleError("cannot create \"" + p.parent_path().string() + "\": " + ec.message());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // Closing flushes the buffered bytes, so the one test after it covers a failed open, a failed
  // write and a failed flush.
  out.close();
  if (!out) throw BundleError("cannot write \"" + p.string() + "\"");
}

std::vector<std::string> list(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(dir).generic_string());
  }
  // An error ends the loop and lands here, so a partial list is not returned.
  if (ec) throw BundleError("cannot list \"" + dir.string() + "\": " + ec.message());
  std::sort(files.begin(), files.end());
  return files;
}

bool safeRelative(const std::string& p) {
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
    return false;
  // Whole parts are compared: "a/../b" is refused, "a..b/c" passes.
  for (const auto& part : fs::path(p))
    if (part == ".." || part == ".") return false;
  return true;
}

void checkFolders(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  if (!fs::is_directory(src, ec)) throw BundleError("source folder not found: \"" + src.string() + "\"");
  const auto a = fs::weakly_canonical(dst, ec);
  const auto b = fs::weakly_canonical(src, ec);
  // Compared part by part: with source "/a/b", output "/a/b/out" and "/a/b" itself are refused,
  // "/a/bc" passes.
  if (std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end())
    throw BundleError("output folder \"" + dst.string() + "\" lies inside the source folder");
  fs::create_directories(dst, ec);
  if (ec || !fs::is_directory(dst)) throw BundleError("cannot create output folder \"" + dst.string() + "\"");
}

}  // namespace engine::packfiles
