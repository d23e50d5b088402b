#pragma once
// Reads files out of a zip archive the way the Android shell reads its package's
// assets: serves the client's "jar" folders on the desktop.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct zip;

namespace host {

class PackageReader {
public:
  // Throws std::runtime_error naming the file when it is not a readable zip archive.
  explicit PackageReader(const std::string& archivePath);
  ~PackageReader();
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;

  const std::string& archivePath() const { return _path; }
  // The client's streaming-assets folder inside the package: "jar:file://" + path + "!/assets".
  std::string assetsRoot() const;

  bool exists(const std::string& entry) const;
  std::optional<std::string> read(const std::string& entry) const;

  // The entry a "jar:file://...!/x/y" path names ("x/y"); nullopt when the path is no jar path.
  static std::optional<std::string> entryOfJarPath(const std::string& path);

private:
  std::string _path;
  zip* _zip = nullptr;
  mutable std::mutex _mutex;  // libzip archives are not safe to share between threads
};

}  // namespace host
