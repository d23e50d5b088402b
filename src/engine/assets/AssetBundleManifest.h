#pragma once
// Every bundle of a build and the bundles each one references, in build order
// (a bundle after everything it depends on).
#include <map>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

class AssetBundleManifest : public Object {
 public:
  struct Entry {
    std::string name;
    std::vector<std::string> direct;
  };

  explicit AssetBundleManifest(std::string name = "AssetBundleManifest") : Object(std::move(name)) {}

  // The JSON entry of a bundle; throws BundleError naming `file` (also for an unknown
  // dependency name).
  static AssetBundleManifest parse(std::string_view json, const std::string& file);
  std::string toJson() const;

  // Queries after add() rebuild the index once; a parsed manifest has it built already, so
  // its queries change nothing and may run on any thread.
  void add(std::string name, std::vector<std::string> direct);

  std::vector<std::string> GetAllAssetBundles() const;
  // Direct and indirect, each once, in the manifest's order; empty for an unknown name.
  std::vector<std::string> GetAllDependencies(const std::string& name) const;
  std::vector<std::string> GetDirectDependencies(const std::string& name) const;
  // A dependency cycle reachable from the named bundle, as the path around it with its
  // first bundle repeated at the end (x.ab, y.ab, x.ab); empty when there is none.
  std::vector<std::string> FindCycle(const std::string& name) const;

 private:
  // Direct dependencies as positions, and whether a bundle reaches a cycle: what every
  // bundle load asks, answered without a string lookup per edge.
  struct Graph {
    std::vector<std::vector<std::size_t>> direct;
    std::vector<bool> reachesCycle;
  };
  const Graph& graph() const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  mutable Graph graph_;
  mutable bool graphStale_ = true;
};

}  // namespace engine
