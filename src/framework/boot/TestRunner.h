#pragma once
// The Lua test runner (`vastmoor test`). Each *_test.lua file runs in a client of its own (a
// child process: a new Lua state and fresh singletons), booted as for a game up to where Main
// would be required; the file runs there instead, with the global `test` (TestApi.lua in
// TestRunner.cpp). Its cases run one after another as coroutines that the runner resumes once
// per frame, so a case can wait for frames while the engine runs.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/boot/Client.h"

namespace vastmoor {

struct TestFile {
  std::filesystem::path path;
  std::string name;  // how messages name it: relative to the data folder when inside it
};

// The files to run. Without arguments: every *_test.lua under the data folder's Lua folder
// ("src/", else the data folder itself). An argument that names a file is taken as it is; any
// other is a pattern (fnmatch, or a part of the name when it has no wildcard) over those
// found files' names. Sorted by name, no file twice. Throws std::runtime_error for a pattern
// that matches nothing.
std::vector<TestFile> FindTestFiles(const std::filesystem::path& data, const std::vector<std::string>& args);

// "3 passed, 1 failed" as the pair (3, 1); nullopt for any other line.
std::optional<std::pair<int, int>> ParseTestSummary(const std::string& line);

// Runs one file in this process (the child's side): failure lines, then the summary line, go
// to resultFile. Returns 0 when every case passed.
int RunTestFile(ClientOptions options, const TestFile& file, const std::filesystem::path& resultFile);

struct TestRunOptions {
  std::filesystem::path data;
  std::vector<std::string> args;   // files or patterns
  std::filesystem::path program;   // this program, run once per file
  std::string platform = "linux";  // passed on to each client
};

// Runs every file in a child process of its own, prints one line per failing case and then
// "N passed, N failed"; returns 0 only when nothing failed. A child that ends without a
// summary (a crash, a start that stopped) counts as one failure and shows its log's end.
int RunTests(const TestRunOptions& options);

}  // namespace vastmoor
