// Loads N bundles with a random dependency graph (depth up to 6) and every asset in them,
// against reading the same files' bytes alone, for N = 250, 500 and 1,000. Prints the
// times, the time per bundle (flat when loading is linear in the count) and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/pack/PackFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAssetsPerBundle = 4;
constexpr int kMaxDepth = 6;

struct Build {
  fs::path dir;
  std::vector<std::string> order;  // dependencies first
};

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
    for (int k = depCount(rng); k > 0 && i > 0; --k) {
      int d = std::uniform_int_distribution<int>(0, i - 1)(rng);
      const std::string dn = "b/" + std::to_string(d) + ".ab";
      if (depth[d] < kMaxDepth && std::find(deps.begin(), deps.end(), dn) == deps.end()) {
        deps.push_back(dn);
        depth[i] = std::max(depth[i], depth[d] + 1);
      }
    }
    engine::BundleToc toc;
    toc.name = name;
    toc.dependencies = deps;
    std::vector<engine::Bytes> texts;
    for (int a = 0; a < kAssetsPerBundle; ++a) {
      std::string text(1500, ' ');
      for (auto& c : text) c = static_cast<char>(letter(rng) % 4 ? letter(rng) : ' ');
      texts.emplace_back(text.begin(), text.end());
      toc.assets.push_back({"Assets/Game/B" + std::to_string(i) + "/" + std::to_string(a) + ".txt",
                            engine::AssetType::TextAsset,
                            "assets/" + std::to_string(a) + ".txt",
                            {}});
    }
    engine::BundleWriter out(toc);
    for (int a = 0; a < kAssetsPerBundle; ++a) out.addEntry(toc.assets[a].entry, std::move(texts[a]));
    engine::packfiles::write(dir / name, out.toBytes());
    manifest.add(name, deps);
    b.order.push_back(name);
  }
  return b;
}

double readBytes(const Build& b) {
  auto t0 = Clock::now();
  std::size_t total = 0;
  for (const auto& n : b.order) total += engine::BundleArchive::readFile((b.dir / n).string()).size();
  auto t = std::chrono::duration<double>(Clock::now() - t0).count();
  if (total == 0) std::printf("nothing read\n");
  return t;
}

double loadAll(const Build& b) {
  auto t0 = Clock::now();
  std::size_t assets = 0;
  for (const auto& n : b.order) {
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile((b.dir / n).string());
    if (!bundle) continue;
    for (const auto& a : bundle->GetAllAssetNames()) assets += bundle->LoadAsset(a) != nullptr;
  }
  auto t = std::chrono::duration<double>(Clock::now() - t0).count();
  engine::AssetBundle::UnloadAllAssetBundles(true);
  if (assets != b.order.size() * kAssetsPerBundle) std::printf("only %zu assets loaded\n", assets);
  return t;
}

// The client's path: every load started at once, files read and unpacked on the workers,
// completions taken at the frames' queue steps.
double loadAllAsync(const Build& b) {
  engine::Engine e;
  auto t0 = Clock::now();
  std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> reqs;
  for (const auto& n : b.order) reqs.push_back(engine::AssetBundle::LoadFromFileAsync((b.dir / n).string()));
  std::size_t assets = 0;
  for (auto& r : reqs) {
    while (!r->isDone()) e.step();
    if (auto* bundle = r->assetBundle())
      for (const auto& a : bundle->GetAllAssetNames()) assets += bundle->LoadAsset(a) != nullptr;
  }
  auto t = std::chrono::duration<double>(Clock::now() - t0).count();
  engine::AssetBundle::UnloadAllAssetBundles(true);
  if (assets != b.order.size() * kAssetsPerBundle) std::printf("only %zu assets loaded\n", assets);
  return t;
}

}  // namespace

int main() {
  engine::Log::setSink(
      [](engine::LogType, std::string_view line) { std::printf("log: %.*s\n", int(line.size()), line.data()); });
  std::mt19937 rng(20261223);
  const fs::path root = fs::temp_directory_path() / "vm_bundles_bench";
  double ratioAtMax = 0, asyncRatioAtMax = 0;
  for (int count : {250, 500, 1000}) {
    Build b = makeBundles(root, count, rng);
    double bytesBest = 1e9, loadBest = 1e9, asyncBest = 1e9;
    for (int run = 0; run < 5; ++run) {
      bytesBest = std::min(bytesBest, readBytes(b));
      loadBest = std::min(loadBest, loadAll(b));
      asyncBest = std::min(asyncBest, loadAllAsync(b));
    }
    std::printf("bundles %5d: read bytes %.2f ms, load bundles and assets %.2f ms (%.1f us per bundle)\n", count,
                bytesBest * 1e3, loadBest * 1e3, loadBest * 1e6 / count);
    std::printf("bundles %5d: async load bundles and assets %.2f ms (%.1f us per bundle)\n", count, asyncBest * 1e3,
                asyncBest * 1e6 / count);
    ratioAtMax = loadBest / bytesBest;
    asyncRatioAtMax = asyncBest / bytesBest;
  }
  fs::remove_all(root);
  std::printf("ratio load/read at 1000 bundles: %.2fx, async load/read %.2fx (goal <= 1.3x)\n", ratioAtMax,
              asyncRatioAtMax);
  return 0;
}
