#pragma once
// Live reload (--watch): Lua modules that were required from the search folders are watched
// by polling their files' modification time and size, about ten times a second of wall
// time, on the main thread between frames (no watcher thread, nothing to lock). A changed
// module is read again through FileUtil (so scrambled sources work) and run; a module table
// that defines __reload(old) gets the old table to carry its state over; then the old table
// takes the new one's fields (and the new functions' upvalues that held the new table now hold
// the old one), so everyone holding it sees the new functions. A syntax or
// run-time error keeps the old module and logs the error with its file and line. Lua
// bundles are not files of the search folders and are not watched.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace vastmoor {

class LiveReload {
 public:
  // Polls at most once per interval; Poll() in every frame is cheap.
  explicit LiveReload(std::chrono::milliseconds interval = std::chrono::milliseconds(100));

  // Checks the watched files now if the interval has passed; returns the modules reloaded.
  int Poll();
  // Checks every watched file at once.
  int CheckNow();

  // Re-requires one module from the given source text; false (and one error line) when the
  // old module is kept. chunkName is how errors name the file ("@path").
  static bool Reload(const std::string& module, const std::string& source, const std::string& chunkName);

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
  };
  std::chrono::milliseconds _interval;
  std::chrono::steady_clock::time_point _next;
  std::map<std::string, Stamp> _stamps;  // by file path
};

}  // namespace vastmoor
