// Boot time: a data folder of 500 Lua modules required in chains from Main and a manifest of
// 2,000 bundles with dependencies, both made here. The client's time from process start to Main
// returning (Main's last line reaching its log) against lua5.4 requiring the same 500 modules
// from the same files (its last line reaching the pipe at exit). Runs interleave; the ratio
// printed is the median of the runs' ratios. Also the client's start-up with the packed demo:
// process start to its Main's first line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kModules = 500;
// Lua stops nested requires at about 200 C levels, so the chain is five chains of 100 that Main
// requires one after another.
constexpr int kChain = 100;
constexpr int kBundles = 2000;

std::string moduleName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "boot.m%03d", i);
  return name;
}

// A module of the size games have: a few functions, a table of data, the next one required.
std::string moduleSource(int i) {
  std::string s = "local M = {name = \"" + moduleName(i) + "\", items = {}}\n";
  if ((i + 1) % kChain != 0) s += "M.next = require \"" + moduleName(i + 1) + "\"\n";
  s += "local kTable = {\n";
  for (int k = 0; k < 20; ++k)
    s += "  {id = " + std::to_string(i * 100 + k) + ", cost = " + std::to_string(k * 3 + 1) +
         ", label = \"item " + std::to_string(k) + "\"},\n";
  s += "}\n";
  s += "function M.cost(id)\n  for _, it in ipairs(kTable) do\n    if it.id == id then return it.cost end\n"
       "  end\n  return 0\nend\n";
  s += "function M.add(label, cost)\n  M.items[#M.items + 1] = {label = label, cost = cost}\n"
       "  return #M.items\nend\n";
  s += "function M.total()\n  local t = 0\n  for _, it in ipairs(M.items) do t = t + it.cost end\n  return t\nend\n";
  s += "return M\n";
  return s;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void makeData(const fs::path& data) {
  fs::remove_all(data);
  for (int i = 0; i < kModules; ++i) {
    std::string rel = moduleName(i);
    for (auto& c : rel)
      if (c == '.') c = '/';
    write(data / "src" / (rel + ".lua"), moduleSource(i));
  }
  // print_debug in the client, print under lua5.4; both are the last line Main runs.
  write(data / "src/Main.lua",
        "local first\n"
        "for i = 0, " + std::to_string(kModules - 1) + ", " + std::to_string(kChain) +
            " do\n  local m = require(string.format(\"boot.m%03d\", i))\n  first = first or m\nend\n"
        "local say = rawget(_G, \"print_debug\") or print\n"
        "say(\"boot: main returned \" .. first.name)\n"
        "if rawget(_G, \"Engine\") then Engine.Application.Quit() end\n");
  write(data / "shell.json", "{\"needDecryptLua\": \"1\"}\n");
  write(data / "settings.json", "{\"screen\": {\"width\": 320, \"height\": 240}}\n");

  std::mt19937 rng(7);
  engine::AssetBundleManifest manifest;
  for (int i = 0; i < kBundles; ++i) {
    std::vector<std::string> deps;
    int n = i == 0 ? 0 : std::uniform_int_distribution<int>(0, 3)(rng);
    for (int k = 0; k < n; ++k) {
      std::string d = "b/" + std::to_string(std::uniform_int_distribution<int>(0, i - 1)(rng)) + ".ab";
      if (std::find(deps.begin(), deps.end(), d) == deps.end()) deps.push_back(d);
    }
    manifest.add("b/" + std::to_string(i) + ".ab", deps);
  }
  engine::BundleToc toc;
  toc.name = "AssetBundles";
  toc.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest, "manifest.json", {}});
  engine::BundleWriter out(toc);
  const std::string json = manifest.toJson();
  out.addEntry("manifest.json", engine::Bytes(json.begin(), json.end()));
  fs::create_directories(data / "res");
  engine::packfiles::write(data / "res" / "AssetBundles", out.toBytes());
}

// Seconds from spawning argv to a line holding marker on its standard output; -1 when the
// program ended without one. The program then runs to its end.
double timeToLine(std::vector<std::string> args, const std::string& marker) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const auto t0 = benchutil::Clock::now();
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  double at = -1;
  if (spawned == 0) {
    FILE* in = fdopen(fds[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
      if (at < 0 && std::string(line).find(marker) != std::string::npos)
        at = benchutil::seconds(benchutil::Clock::now() - t0);
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    close(fds[0]);
  }
  return at;
}

}  // namespace

int main() {
  const fs::path bin = fs::path(VM_BINARY_DIR) / "bin" / "vastmoor";
  const fs::path work = fs::temp_directory_path() / ("vastmoor-boot-bench-" + std::to_string(getpid()));
  // VM_BOOT_BENCH_DATA keeps the data folder there, for profiling the boot on it.
  const char* keep = std::getenv("VM_BOOT_BENCH_DATA");
  const fs::path data = keep && *keep ? fs::absolute(keep) : work / "data";
  makeData(data);
  const int runs = static_cast<int>(benchutil::envLong("VM_BENCH_RUNS", 7));
  const std::vector<std::string> client = {bin.string(), "--data", data.string(), "--persistent",
                                           (work / "p").string(), "--frames", "300"};
  const std::vector<std::string> lua = {"lua5.4", "-e", "package.path = [[" + (data / "src").string() + "/?.lua]]",
                                        (data / "src" / "Main.lua").string()};
  const std::string marker = "boot: main returned boot.m000";
  // One of each first: the files are then in the page cache for both sides alike.
  timeToLine(client, marker);
  timeToLine(lua, marker);
  std::vector<double> clientTimes, luaTimes, ratios;
  for (int r = 0; r < runs; ++r) {
    double c = timeToLine(client, marker);
    double l = timeToLine(lua, marker);
    if (c < 0 || l <= 0) {
      std::fprintf(stderr, "boot bench: a run printed no \"%s\" (client %.3f, lua %.3f); the data stays in %s\n",
                   marker.c_str(), c, l, data.c_str());
      return 1;
    }
    clientTimes.push_back(c);
    luaTimes.push_back(l);
    ratios.push_back(c / l);
  }
  std::printf("boot of %d modules and a %d-bundle manifest: client %.1f ms, lua5.4 %.1f ms (medians of %d)\n",
              kModules, kBundles, benchutil::median(clientTimes) * 1e3, benchutil::median(luaTimes) * 1e3, runs);

  std::vector<double> demo;
  for (int r = 0; r < runs; ++r) {
    double d = timeToLine({bin.string(), "--persistent", (work / "pd").string(), "--frames", "2"}, "demo: Main");
    if (d >= 0) demo.push_back(d);
  }
  if (!demo.empty())
    std::printf("packed demo: process start to its Main's first line %.1f ms (median of %zu)\n",
                benchutil::median(demo) * 1e3, demo.size());
  fs::remove_all(work);
  benchutil::printRatio("boot_vs_lua", ratios);
  return 0;
}
