#pragma once
// The run report (--report FILE): what a run left behind, written as JSON at exit. The
// format is in docs/formats.md ("Run report").
#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vastmoor {

class RunReport {
 public:
  // Starts the wall clock and counts the log's error, assert and exception lines from here on.
  RunReport();
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // The report as it stands: bundles, assets and the Lua leak check are read now.
  nlohmann::ordered_json Collect(int frames, double gameSeconds) const;
  // Writes Collect() to file (through a temporary file, so a reader never sees half of it);
  // false with a reason when it cannot.
  bool Write(const std::filesystem::path& file, int frames, double gameSeconds, std::string& error) const;

  int errors() const { return _errors; }

 private:
  std::chrono::steady_clock::time_point _start;
  int _errors = 0;
  int _subscription = 0;
};

// Peak resident memory of the process in KiB (VmHWM), 0 when unknown.
long PeakResidentKiB();

}  // namespace vastmoor
