/*
 * Reads a list of bundles from JSON, writes it back, and answers what a bundle needs and whether
 * its needs loop. Entries stay in listed order, and a name index maps each one to its position.
 * Transitive and cycle queries use a graph of those positions, derived from the entries on demand
 * and cached until an added entry marks it stale. Parsing refuses malformed or incomplete lists
 * and builds the graph before returning, so queries on its result only read.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"

namespace engine {

AssetBundleManifest AssetBundleManifest::parse(std::string_view json, const std::string& file) {
  const std::string where = file + ": manifest";
  // With exceptions turned off, malformed text gives a discarded value, so it is reported as a
  // BundleError like other bad input.
  auto doc = nlohmann::ordered_json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");
  auto list = doc.find("bundles");
  if (list == doc.end() || !list->is_array()) throw BundleError(where + ": \"bundles\" must be an array");
  AssetBundleManifest m;
  m.entries_.reserve(list->size());
  m.index_.reserve(list->size());
  for (const auto& b : *list) {
    auto n = b.is_object() ? b.find("name") : b.end();
    if (n == b.end() || !n->is_string() || n->get_ref<const std::string&>().empty())
      throw BundleError(where + ": each bundle needs a \"name\"");
    const std::string& name = n->get_ref<const std::string&>();
    if (auto p = bundleNameProblem(name); !p.empty()) throw BundleError(where + ": bundle name " + n->dump() + " " + p);
    std::vector<std::string> deps;
    if (auto d = b.find("dependencies"); d != b.end()) {
      if (!d->is_array()) throw BundleError(where + ": \"dependencies\" of " + n->dump() + " must be an array");
      deps.reserve(d->size());
      for (const auto& x : *d) {
        if (!x.is_string()) throw BundleError(where + ": dependencies of " + n->dump() + " must be strings");
        const std::string& dep = x.get_ref<const std::string&>();
        if (auto p = bundleNameProblem(dep); !p.empty())
          throw BundleError(where + ": dependency name " + x.dump() + " of " + n->dump() + " " + p);
        deps.push_back(dep);
      }
    }
    // Must come before add(), which would replace the first entry's dependencies instead of
    // refusing the second entry.
    if (m.index_.count(name)) throw BundleError(where + ": bundle " + n->dump() + " is listed twice");
    m.add(name, std::move(deps));
  }
  // Runs once every entry is in, so a bundle may depend on one listed further down. Cycles pass
  // this check; FindCycle reports them.
  for (const auto& e : m.entries_)
    for (const auto& d : e.direct)
      if (!m.index_.count(d)) throw BundleError(where + ": " + e.name + " depends on unlisted bundle " + d);
  m.graph();
  return m;
}

std::string AssetBundleManifest::toJson() const {
  nlohmann::ordered_json doc;
  auto list = nlohmann::ordered_json::array();
  for (const auto& e : entries_) list.push_back({{"name", e.name}, {"dependencies", e.direct}});
  doc["bundles"] = std::move(list);
  return doc.dump(2) + "\n";
}

void AssetBundleManifest::add(std::string name, std::vector<std::string> direct) {
  graphStale_ = true;
  if (auto it = index_.find(name); it != index_.end()) {
    entries_[it->second].direct = std::move(direct);
    return;
  }
  // The position is the size before the push, and the name is copied as the key before the next
  // line moves it away.
  index_[name] = entries_.size();
  entries_.push_back({std::move(name), std::move(direct)});
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

// Clears bundles from the leaves upwards. If a needs b, b needs nothing and c needs itself, the
// counts start at a 1, b 0, c 1. Clearing b drops a to 0, so a is cleared too; c stays at 1 and
// keeps its true flag.
const AssetBundleManifest::Graph& AssetBundleManifest::graph() const {
  if (!graphStale_) return graph_;
  const std::size_t n = entries_.size();
  Graph g;
  g.direct.resize(n);
  std::vector<std::vector<std::size_t>> dependents(n);
  std::vector<std::size_t> unsettled(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& d : entries_[i].direct) {
      auto it = index_.find(d);
      if (it == index_.end()) continue;
      // A dependency named twice is recorded twice in both lists and in the count, so the count
      // still reaches 0 when that bundle clears.
      g.direct[i].push_back(it->second);
      dependents[it->second].push_back(i);
      ++unsettled[i];
    }
  }
  // A bundle is clear of cycles once all it depends on is; what is never cleared reaches one.
  g.reachesCycle.assign(n, true);
  std::vector<std::size_t> clear;
  for (std::size_t i = 0; i < n; ++i)
    if (unsettled[i] == 0) clear.push_back(i);
  while (!clear.empty()) {
    const std::size_t i = clear.back();
    clear.pop_back();
    g.reachesCycle[i] = false;
    for (std::size_t up : dependents[i])
      if (--unsettled[up] == 0) clear.push_back(up);
  }
  graph_ = std::move(g);
  graphStale_ = false;
  return graph_;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& name) const {
  auto start = index_.find(name);
  if (start == index_.end()) return {};
  const Graph& g = graph();
  std::vector<std::size_t> found;
  std::vector<bool> seen(entries_.size(), false);
  std::vector<std::size_t> todo{start->second};
  while (!todo.empty()) {
    std::size_t i = todo.back();
    todo.pop_back();
    for (std::size_t d : g.direct[i]) {
      if (seen[d]) continue;
      // Marked when found, not when visited, so a bundle reached by two routes is listed once and
      // a cycle cannot keep the walk going.
      seen[d] = true;
      found.push_back(d);
      todo.push_back(d);
    }
  }
  // A cycle back to the bundle itself does not list it; the rest comes in manifest order.
  std::erase(found, start->second);
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  out.reserve(found.size());
  for (std::size_t i : found) out.push_back(entries_[i].name);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? std::vector<std::string>{} : entries_[it->second].direct;
}

}  // namespace engine

namespace engine {

std::vector<std::string> AssetBundleManifest::FindCycle(const std::string& name) const {
  auto start = index_.find(name);
  // The cached flag answers the common case without a walk; past this point a cycle is reachable
  // from the start.
  if (start == index_.end() || !graph().reachesCycle[start->second]) return {};
  // Depth first without recursion (a crafted manifest may be deep): a bundle met again
  // while it is still on the path closes a cycle.
  enum : std::uint8_t { kNew, kOnPath, kDone };
  std::vector<std::uint8_t> state(entries_.size(), kNew);
  struct Step {
    std::size_t bundle;
    std::size_t next;
  };
  std::vector<Step> path{{start->second, 0}};
  state[start->second] = kOnPath;
  while (!path.empty()) {
    const std::size_t at = path.back().bundle;
    const auto& direct = entries_[at].direct;
    if (path.back().next == direct.size()) {
      state[at] = kDone;
      path.pop_back();
      continue;
    }
    // The cursor advances before any push, so the walk resumes at the following dependency when
    // this step is on top again.
    auto it = index_.find(direct[path.back().next++]);
    if (it == index_.end()) continue;
    const std::size_t dep = it->second;
    if (state[dep] == kOnPath) {
      std::vector<std::string> cycle;
      bool inCycle = false;
      // Steps before the repeated bundle only lead to the cycle and are left out. With a needing
      // b, b needing c and c needing b, the path is a, b, c and the result is b, c, b.
      for (const Step& s : path) {
        inCycle = inCycle || s.bundle == dep;
        if (inCycle) cycle.push_back(entries_[s.bundle].name);
      }
      cycle.push_back(entries_[dep].name);
      return cycle;
    }
    // A bundle already done was explored without closing a cycle, so it is not entered again.
    if (state[dep] == kNew) {
      state[dep] = kOnPath;
      path.push_back({dep, 0});
    }
  }
  return {};
}

}  // namespace engine
