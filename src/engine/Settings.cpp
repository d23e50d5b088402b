/*
 * Holds the settings, starting from built-in tables that a JSON text can change. Both ways of
 * reading a file end in parse, which checks the whole text on copies before it touches a member,
 * so a refused text leaves the earlier values in use. Name lookups search the resulting lists in
 * order, and layer masks are built from those lookups.
 */
#include "engine/Settings.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/FileBytes.h"
#include "engine/Log.h"

namespace engine {

namespace {

using nlohmann::json;

struct DefaultLayer {
  int layer;
  const char* name;
};

// The engine's own layers, then the ones the framework looks up by name.
constexpr DefaultLayer kDefaultLayers[] = {
    {0, "Default"},
    {1, "TransparentFX"},
    {2, "Ignore Raycast"},
    {4, "Water"},
    {5, "UI"},
    {8, "World"},
    {9, "City"},
    {10, "Fight"},
    {11, "Battle"},
    {12, "VUI"},
    {13, "Hidden VUI"},
    {14, "SingleBattleTouchable"},
    {15, "CameraDragLayer"},
};

constexpr const char* kDefaultTags[] = {
    "Untagged", "Respawn",        "Finish",       "EditorOnly",      "MainCamera",
    "Player",   "GameController", "CityBuilding", "SingleBattleMap",
};

constexpr int kMaxScreen = 16384;

// A local static is built on first use, so current() also works while other static objects are
// being initialized.
std::unique_ptr<Settings>& slot() {
  static std::unique_ptr<Settings> settings;
  return settings;
}

// Accepts a key only when the number uses up the whole text: "0" and "31" pass, while "32", "-1"
// and "5x" fail. Empty text already fails in from_chars, so text[0] is not read for it.
bool layerNumber(std::string_view text, int& layer) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), layer);
  // Plain decimal only: "08" or "+8" would hide a typo.
  return ec == std::errc() && ptr == text.data() + text.size() && layer >= 0 && layer < Settings::kLayerCount &&
         (text.size() == 1 || text[0] != '0');
}

// Returns an empty text when the side is valid or absent, and leaves out unchanged when absent or
// wrong, so a file may set just one side.
std::string screenSide(const json& screen, const char* name, int& out) {
  auto it = screen.find(name);
  if (it == screen.end()) return {};
  // The type test must come first, because get throws on a value such as a string.
  if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > kMaxScreen)
    return fmt::format("screen \"{}\" must be an integer from 1 to {}", name, kMaxScreen);
  out = static_cast<int>(it->get<long long>());
  return {};
}

}  // namespace

Settings& Settings::current() {
  auto& s = slot();
  if (!s) s = std::make_unique<Settings>();
  return *s;
}

// Destroys the previous object, so a reference obtained from current() before this call must not
// be used afterwards.
void Settings::resetCurrent() { slot() = std::make_unique<Settings>(); }

Settings::Settings() {
  // Layers not in the table, 3, 6, 7 and 16 to 31, keep an empty name, which means unnamed.
  for (const auto& entry : kDefaultLayers) layers_[static_cast<size_t>(entry.layer)] = entry.name;
  tags_.assign(std::begin(kDefaultTags), std::end(kDefaultTags));
}

std::string Settings::parse(std::string_view text) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& error) {  // also number overflow (out_of_range)
    return fmt::format("not valid JSON ({})", error.what());
  }
  if (!root.is_object()) return "expected a JSON object";

  // The copies start from the present values, not the defaults, so a second successful parse adds
  // to the first.
  auto layers = layers_;
  auto tags = tags_;
  int width = screenWidth_, height = screenHeight_;

  if (auto it = root.find("layers"); it != root.end()) {
    if (!it->is_object()) return "\"layers\" must be an object of layer numbers to names";
    for (const auto& [key, name] : it->items()) {
      int layer = 0;
      if (!layerNumber(key, layer)) return fmt::format("layers: \"{}\" is not a layer number from 0 to 31", key);
      if (!name.is_string()) return fmt::format("layers: the name of layer {} must be a string", layer);
      // An empty string is allowed and takes the name away from the layer.
      layers[static_cast<size_t>(layer)] = name.get<std::string>();
    }
    // Compared only after all entries are in, so a file can swap two names: "8" as "City" with "9"
    // as "World" passes. Naming layer 3 "UI" alone is refused, because layer 5 still has that
    // name. Unnamed layers don't clash.
    for (int a = 0; a < kLayerCount; ++a)
      for (int b = a + 1; b < kLayerCount; ++b)
        if (!layers[static_cast<size_t>(a)].empty() && layers[static_cast<size_t>(a)] == layers[static_cast<size_t>(b)])
          return fmt::format("layers: \"{}\" names both layer {} and layer {}", layers[static_cast<size_t>(a)], a, b);
  }

  if (auto it = root.find("tags"); it != root.end()) {
    if (!it->is_array()) return "\"tags\" must be an array of names";
    for (const auto& tag : *it) {
      if (!tag.is_string() || tag.get<std::string>().empty()) return "tags: every tag must be a non-empty string";
      // Tags from the file are added to the existing ones and repeats are dropped; a file can't
      // remove a tag.
      if (std::find(tags.begin(), tags.end(), tag.get<std::string>()) == tags.end())
        tags.push_back(tag.get<std::string>());
    }
  }

  if (auto it = root.find("screen"); it != root.end()) {
    if (!it->is_object()) return "\"screen\" must be an object with \"width\" and \"height\"";
    for (const auto& [key, value] : it->items())
      if (key != "width" && key != "height") return fmt::format("screen: unknown member \"{}\"", key);
    if (auto why = screenSide(*it, "width", width); !why.empty()) return why;
    if (auto why = screenSide(*it, "height", height); !why.empty()) return why;
  }

  double watchdog = watchdogSeconds_;
  if (auto it = root.find("watchdog"); it != root.end()) {
    if (!it->is_number() || !(it->get<double>() >= 0) || it->get<double>() > 1e6)
      return "\"watchdog\" must be a number of seconds from 0 to 1000000";
    watchdog = it->get<double>();
  }

  // Every check has passed by here, so the settings change together or not at all.
  layers_ = std::move(layers);
  tags_ = std::move(tags);
  watchdogSeconds_ = watchdog;
  screenWidth_ = width;
  screenHeight_ = height;
  return {};
}

bool Settings::loadFile(const std::filesystem::path& file) {
  std::error_code error;
  std::optional<std::string> text = readFileText(file, error);
  if (!text) {
    std::error_code ec;
    // Asked only after the read failed, to tell a missing file from an unreadable one.
    if (!std::filesystem::exists(file, ec)) return false;  // no settings: the defaults serve
    Log::error(fmt::format("settings \"{}\": cannot read: {}; using the defaults", file.string(), error.message()));
    return false;
  }
  if (auto why = parse(*text); !why.empty()) {
    Log::error(fmt::format("settings \"{}\": {}; using the defaults", file.string(), why));
    return false;
  }
  return true;
}

bool Settings::loadFromDataFolder(const std::filesystem::path& dataFolder) { return loadFile(dataFolder / kFileName); }

int Settings::NameToLayer(std::string_view name) const {
  // Unnamed layers store an empty text, so without this test an empty name would match the first
  // of them, layer 3 by default.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (layers_[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string Settings::LayerToName(int layer) const {
  if (layer < 0 || layer >= kLayerCount) return {};
  return layers_[static_cast<size_t>(layer)];
}

namespace {

// Serves both GetMask overloads. With the default layers, "UI" and "World" give bits 5 and 8, so
// 32 + 256 = 288; a repeated name changes nothing.
template <class Names>
int maskOf(const Settings& settings, const Names& names) {
  // Unsigned so that bit 31 can be set like the others; a mask holding layer 31 comes out negative
  // as an int.
  uint32_t mask = 0;
  for (const auto& name : names)
    if (int layer = settings.NameToLayer(name); layer >= 0) mask |= 1u << layer;
  return static_cast<int>(mask);
}

}  // namespace

int Settings::GetMask(std::initializer_list<std::string_view> names) const { return maskOf(*this, names); }
int Settings::GetMask(const std::vector<std::string>& names) const { return maskOf(*this, names); }

bool Settings::isTag(std::string_view tag) const { return std::find(tags_.begin(), tags_.end(), tag) != tags_.end(); }

}  // namespace engine
