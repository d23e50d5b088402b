// Mixer assets: {"masterVolume": dB, "groups": [{"name", "parent", "volume"}...],
// "exposed": {"parameter": "group"...}}, every part optional. Checked whole before the mixer
// is built, so a bad asset is an error of its bundle, not a half-built mixer.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "engine/assets/BundleError.h"
#include "engine/audio/AudioMixer.h"

namespace engine::audio {
namespace {

// Keeps what follows the last slash and strips the full ".mixer.json", so
// "audio/Main.v2.mixer.json" gives "Main.v2". Any other name is cut at its first dot ("a.b.json"
// gives "a"), unless it has none or starts with one; a file called just ".mixer.json" therefore
// keeps its whole name and the mixer is never left nameless by the cut.
std::string stemOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string ext = ".mixer.json";
  if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    return name.substr(0, name.size() - ext.size());
  const std::size_t dot = name.find('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

float volumeOf(const nlohmann::json& v, const std::string& where) {
  if (!v.is_number()) throw BundleError(where + " must be a number of decibels");
  const double db = v.get<double>();
  // setVolumeDb would clamp a value out of range; here it is refused instead, so 25 dB in an asset
  // is an error and not a silent 20. The negated form also refuses NaN.
  if (!(db >= AudioMixerGroup::kSilentDb && db <= 20.0)) throw BundleError(where + " must be within -80..20 dB");
  return static_cast<float>(db);
}

}  // namespace

std::shared_ptr<AudioMixer> AudioMixer::FromJson(const std::string& assetPath, std::string_view json,
                                                 const std::string& file) {
  const std::string where = file + ": mixer";
  // The last argument turns off parse exceptions: bad JSON comes back as a discarded value, so it
  // is reported as a BundleError like the other faults.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");

  struct Group {
    std::string name, parent;
    float volume = 0.0f;
  };
  std::vector<Group> groups;
  // Starting with "Master" lets groups and exposed parameters refer to it, and makes a listed
  // group of that name a duplicate.
  std::vector<std::string> names{"Master"};
  auto known = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  if (auto g = doc.find("groups"); g != doc.end()) {
    if (!g->is_array()) throw BundleError(where + ": \"groups\" must be an array");
    for (const auto& e : *g) {
      if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
        throw BundleError(where + ": each group needs a \"name\"");
      Group grp{e["name"].get<std::string>(), "Master", 0.0f};
      const std::string about = where + ": group \"" + grp.name + "\"";
      if (known(grp.name)) throw BundleError(about + " is named twice");
      if (auto p = e.find("parent"); p != e.end()) {
        if (!p->is_string()) throw BundleError(about + ": \"parent\" must be a group name");
        grp.parent = p->get<std::string>();
        // Only groups read so far are known, and a group's own name is added after this check. A
        // group thus cannot be its own parent or form a cycle, and the list order is already a
        // valid order to build in. An explicit "" is refused here, though AddGroup takes it as
        // Master.
        if (!known(grp.parent))
          throw BundleError(about + ": its parent \"" + grp.parent + "\" is not a group listed before it");
      }
      if (auto v = e.find("volume"); v != e.end()) grp.volume = volumeOf(*v, about + ": \"volume\"");
      names.push_back(grp.name);
      groups.push_back(std::move(grp));
    }
  }
  float master = 0.0f;
  if (auto m = doc.find("masterVolume"); m != doc.end()) master = volumeOf(*m, where + ": \"masterVolume\"");
  std::vector<std::pair<std::string, std::string>> exposed;
  if (auto x = doc.find("exposed"); x != doc.end()) {
    if (!x->is_object()) throw BundleError(where + ": \"exposed\" must map parameter names to group names");
    for (const auto& [parameter, group] : x->items()) {
      // The groups have all been read by now, so a parameter may name any of them, or Master.
      if (parameter.empty() || !group.is_string() || !known(group.get<std::string>()))
        throw BundleError(where + ": exposed parameter \"" + parameter + "\" must name a group of the mixer");
      exposed.emplace_back(parameter, group.get<std::string>());
    }
  }

  auto mixer = std::make_shared<AudioMixer>(stemOf(assetPath));
  mixer->master()->setVolumeDb(master);
  // The result of AddGroup is used without a null test: the checks above rule out an empty name, a
  // taken name and a parent that does not exist yet. Loosening one of them means testing for null
  // here.
  for (const auto& g : groups) mixer->AddGroup(g.name, g.parent)->setVolumeDb(g.volume);
  for (const auto& [parameter, group] : exposed) mixer->ExposeVolume(parameter, group);
  return mixer;
}

}  // namespace engine::audio
