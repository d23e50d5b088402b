// Loads N bundles with a random dependency graph (depth up to 6) against reading the same
// files' bytes alone: the engine's loads at once and on the workers (bundles opened, and
// bundles with every asset), and the framework's path (ABManager.LoadBundle of every
// bundle, with its dependencies and reference lists). Each side runs several times,
// interleaved with the reads; the ratios printed are the median of the runs' ratios and
// the best. Time per bundle at N = 250, 500 and 1,000 shows whether loading stays linear.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"
#include "framework/assets/ABManager.h"
#include "framework/assets/ABManifestLoader.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Used both to build the bundles and to work out how many assets loadAll and loadAllAsync expect,
// so the two stay in step.
constexpr int kAssetsPerBundle = 4;
// Longest dependency chain allowed: makeBundles accepts a dependency only while that one's own
// depth is below 6, so no bundle gets deeper than 6.
constexpr int kMaxDepth = 6;
// An odd count makes each side's median a ratio that was really measured, not the mean of two.
constexpr int kRuns = 9;

// One generated set on disk. The order list leaves out the manifest bundle, so the byte reads and
// the direct loads do not touch it.
struct Build {
  fs::path dir;
  std::vector<std::string> order;  // dependencies first
};

// Empties dir first, then writes count bundles and their manifest. The random generator is shared
// with the framework side's shuffles, so leaving that side out changes the bundles made for 500
// and 1,000, though not those for 250.
Build makeBundles(const fs::path& dir, int count, std::mt19937& rng) {
  Build b{dir, {}};
  fs::remove_all(dir);
  std::vector<int> depth(count, 0);
  engine::AssetBundleManifest manifest;
  std::uniform_int_distribution<int> depCount(0, 3);
  std::uniform_int_distribution<int> letter('a', 'z');
  for (int i = 0; i < count; ++i) {
    const std::string name = "b/" + std::to_string(i) + ".ab";
    std::vector<std::string> deps;
    // The draw gives the number of attempts, not of dependencies: a duplicate or too deep pick is
    // dropped without a retry. Bundle 0 must skip the loop because the range 0 to i - 1 would be
    // invalid for it.
    for (int k = depCount(rng); k > 0 && i > 0; --k) {
      // Picking only lower indexes keeps the graph free of cycles and makes plain index order a
      // dependencies-first order.
      int d = std::uniform_int_distribution<int>(0, i - 1)(rng);
      const std::string dn = "b/" + std::to_string(d) + ".ab";
      if (depth[d] < kMaxDepth && std::find(deps.begin(), deps.end(), dn) == deps.end()) {
        deps.push_back(dn);
        // One more than the deepest accepted dependency: with dependencies of depth 2 and 5 the
        // bundle gets depth 6, and later bundles can no longer depend on it.
        depth[i] = std::max(depth[i], depth[d] + 1);
      }
    }
    engine::BundleToc toc;
    toc.name = name;
    toc.dependencies = deps;
    std::vector<engine::Bytes> texts;
    for (int a = 0; a < kAssetsPerBundle; ++a) {
      std::string text(1500, ' ');
      // The first draw only decides on a space: 6 of the 26 letter codes divide by 4, so about 23%
      // of the characters are spaces. The second draw picks the letter.
      for (auto& c : text) c = static_cast<char>(letter(rng) % 4 ? letter(rng) : ' ');
      texts.emplace_back(text.begin(), text.end());
      toc.assets.push_back({"Assets/Game/B" + std::to_string(i) + "/" + std::to_string(a) + ".txt",
                            engine::AssetType::TextAsset,
                            "assets/" + std::to_string(a) + ".txt",
                            {}});
    }
    engine::BundleWriter out(toc);
    // Entry names have to match those in the table of contents; the texts are moved out and not
    // used again.
    for (int a = 0; a < kAssetsPerBundle; ++a) out.addEntry(toc.assets[a].entry, std::move(texts[a]));
    engine::packfiles::write(dir / name, out.toBytes());
    manifest.add(name, deps);
    b.order.push_back(name);
  }
  engine::BundleToc toc;
  toc.name = "AssetBundles";
  toc.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest, "manifest.json", {}});
  engine::BundleWriter out(toc);
  const std::string json = manifest.toJson();
  out.addEntry("manifest.json", engine::Bytes(json.begin(), json.end()));
  engine::packfiles::write(dir / "AssetBundles", out.toBytes());
  return b;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The baseline of every ratio. The total is checked after the clock has stopped, so that a set
// which gave no bytes gets reported.
double readBytes(const Build& b) {
  auto t0 = Clock::now();
  std::size_t total = 0;
  for (const auto& n : b.order) total += engine::BundleArchive::readFile((b.dir / n).string()).size();
  auto t = since(t0);
  if (total == 0) std::printf("nothing read\n");
  return t;
}

// Adds 1 for each asset that came back non-null, so a failed load shows up as a lower count in
// expectAssets.
std::size_t loadAssets(engine::AssetBundle* bundle) {
  std::size_t n = 0;
  for (const auto& a : bundle->GetAllAssetNames()) n += bundle->LoadAsset(a) != nullptr;
  return n;
}

// Only the bundles a side loaded: the manifest bundle stays for the framework's side.
void unload(const std::vector<engine::AssetBundle*>& bundles) {
  // Callers take their time before coming here, so tearing down is not part of a side's result.
  for (engine::AssetBundle* b : bundles) b->Unload(true);
  engine::AssetBundle::ReleaseUnloaded();
}

// A mismatch is only printed; the run's time still enters the ratios, so check the output for this
// line before trusting the numbers. When a side only opens bundles, the counts are of bundles.
void expectAssets(std::size_t got, std::size_t want) {
  if (got != want) std::printf("only %zu of %zu assets loaded\n", got, want);
}

// With assets false each opened bundle counts 1, otherwise its loaded assets count: for 250
// bundles the expected total is 250 or 1,000. A bundle that fails to open is skipped and lowers
// the count.
double loadAll(const Build& b, bool assets) {
  auto t0 = Clock::now();
  std::size_t got = 0;
  std::vector<engine::AssetBundle*> loaded;
  for (const auto& n : b.order)
    if (engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile((b.dir / n).string())) {
      got += assets ? loadAssets(bundle) : 1;
      loaded.push_back(bundle);
    }
  auto t = since(t0);
  unload(loaded);
  expectAssets(got, b.order.size() * (assets ? kAssetsPerBundle : 1));
  return t;
}

// Every load started at once, files read and opened on the workers, completions taken at
// the frames' queue steps.
double loadAllAsync(engine::Engine& e, const Build& b, bool assets) {
  auto t0 = Clock::now();
  std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> reqs;
  for (const auto& n : b.order) reqs.push_back(engine::AssetBundle::LoadFromFileAsync((b.dir / n).string()));
  std::size_t got = 0;
  std::vector<engine::AssetBundle*> loaded;
  // Requests are waited for in order, but one step may finish several, so later ones may need no
  // steps of their own. Assets are loaded here on the calling thread, between the waits.
  for (auto& r : reqs) {
    while (!r->isDone()) e.step();
    if (auto* bundle = r->assetBundle()) {
      got += assets ? loadAssets(bundle) : 1;
      loaded.push_back(bundle);
    }
  }
  auto t = since(t0);
  unload(loaded);
  expectAssets(got, b.order.size() * (assets ? kAssetsPerBundle : 1));
  return t;
}

// The scripts' path: LoadBundle of every bundle at once, in a random order, each with its
// dependencies and reference lists, until every callback has run.
double loadAllFramework(engine::Engine& e, const Build& b, std::mt19937& rng) {
  // A copy, because the build's order must stay as it is for the other sides. It is shuffled
  // before the clock starts.
  std::vector<std::string> names = b.order;
  std::shuffle(names.begin(), names.end(), rng);
  auto& abm = vastmoor::ABManager::Instance();
  auto t0 = Clock::now();
  std::size_t done = 0, got = 0;
  // Null results count as done too, so a failed bundle cannot keep the loop below waiting; only
  // got falls short. The callback refers to locals, which is why the function must not return
  // before all callbacks have run.
  for (const auto& n : names) abm.LoadBundle(n, [&](engine::AssetBundle* bundle) { ++done, got += bundle != nullptr; });
  while (done < names.size()) e.step();
  auto t = since(t0);
  abm.DisposeAllBundle();
  engine::AssetBundle::ReleaseUnloaded();
  expectAssets(got, names.size());
  return t;
}

// Takes a copy since it sorts, and needs at least one value. Nine values give the one at index 4;
// 1, 2, 3 and 4 give 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  engine::Log::setSink(
      [](engine::LogType, std::string_view line) { std::printf("log: %.*s\n", int(line.size()), line.data()); });
  vastmoor::GameDebug::DEBUG = false;
  std::mt19937 rng(20261223);
  const fs::path root = fs::temp_directory_path() / "vm_bundles_bench";
  engine::Engine e;
  // Ratios and best hold one bundle count at a time. The 1e9 start is meant to lie above any real
  // ratio, so the first run replaces it.
  struct Side {
    const char* name;
    std::function<double(const Build&)> run;
    std::vector<double> ratios;
    double best = 1e9;
  };
  std::vector<Side> sides = {
      {"bundles_open_sync", [](const Build& b) { return loadAll(b, false); }, {}},
      {"bundles_open_async", [&e](const Build& b) { return loadAllAsync(e, b, false); }, {}},
      {"bundles_framework", [&e, &rng](const Build& b) { return loadAllFramework(e, b, rng); }, {}},
      {"bundles_assets_sync", [](const Build& b) { return loadAll(b, true); }, {}},
      {"bundles_assets_async", [&e](const Build& b) { return loadAllAsync(e, b, true); }, {}},
  };
  // VM_BENCH_SIDES=name,name runs only those sides (for a profiler).
  if (const char* only = std::getenv("VM_BENCH_SIDES"); only && *only) {
    // Commas around both the list and each name make only whole names match. A space after a comma
    // in the variable would prevent a match.
    const std::string list = std::string(",") + only + ",";
    std::erase_if(sides,
                  [&](const Side& s) { return list.find(std::string(",") + s.name + ",") == std::string::npos; });
  }
  for (int count : {250, 500, 1000}) {
    Build b = makeBundles(root / std::to_string(count), count, rng);
    // The singletons outlive each round, so they are reset before the search path points at the
    // new folder and Init runs again.
    vastmoor::ABManager::Instance().ResetForTests();
    vastmoor::ABManifestLoader::Instance().ResetForTests();
    vastmoor::FileUtil::Instance().ResetForTests();
    vastmoor::FileUtil::Instance().SetResSearchPath({b.dir.string() + "/"});
    bool manifest = false;
    // The callback may come in a later frame, so frames are stepped until it has set the flag.
    vastmoor::ABManager::Instance().Init([&manifest] { manifest = true; });
    while (!manifest) e.step();
    for (auto& s : sides) s.run(b);  // warm the page cache and the path cache
    // Drops the previous count's results, so what is left after the loop belongs to 1,000 bundles
    // alone.
    for (auto& s : sides) s.ratios.clear(), s.best = 1e9;
    std::vector<double> reads;
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < kRuns; ++run) {
      for (auto& s : sides) {
        // A fresh read right before each side lets both feel the same state of the machine. A read
        // of 10 ms and a side of 13 ms give a ratio of 1.30.
        const double read = readBytes(b);
        const double t = s.run(b);
        reads.push_back(read);
        times[s.name].push_back(t);
        s.ratios.push_back(t / read);
        s.best = std::min(s.best, t / read);
      }
    }
    std::printf("bundles %5d: read bytes %.2f ms (median)\n", count, median(reads) * 1e3);
    for (auto& s : sides)
      std::printf("bundles %5d: %-22s %7.2f ms (%.1f us per bundle)\n", count, s.name, median(times[s.name]) * 1e3,
                  median(times[s.name]) * 1e6 / count);
    // Also removes the manifest bundle, which unload leaves loaded, before the next set is made.
    engine::AssetBundle::UnloadAllAssetBundles(true);
  }
  fs::remove_all(root);
  std::printf(
      "ratios at 1000 bundles, side/read over %d interleaved runs (goal for opening and the framework's "
      "path: median <= 1.3)\n",
      kRuns);
  for (auto& s : sides) {
    std::printf("ratio %s %.2f\n", s.name, median(s.ratios));
    std::printf("ratio %s_best %.2f\n", s.name, s.best);
  }
  return 0;
}
