#pragma once
// The data's settings: names of layers 0-31, the tags, the screen size, the script watchdog's
// time. They come from
// "settings.json" in the data folder over defaults that hold every layer and tag the
// framework uses; a malformed file is refused as a whole (error line, defaults kept).
// The format is in docs/formats.md.
#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Settings {
 public:
  static constexpr int kLayerCount = 32;
  static constexpr const char* kFileName = "settings.json";

  // The process-wide settings.
  static Settings& current();
  static void resetCurrent();

  Settings();  // the defaults

  // Reads text over the defaults. Returns an empty text on success, else what is wrong;
  // on failure nothing changes.
  std::string parse(std::string_view text);
  // Reads file; a missing file keeps the defaults quietly, a bad one logs an error line
  // naming the file. Returns whether the file's values are in use.
  bool loadFile(const std::filesystem::path& file);
  // loadFile(dataFolder / kFileName).
  bool loadFromDataFolder(const std::filesystem::path& dataFolder);

  // The layer of a name, -1 when no layer has it.
  int NameToLayer(std::string_view name) const;
  // The name of a layer, "" when unnamed or not 0-31.
  std::string LayerToName(int layer) const;
  // Bits of the named layers; names without a layer add nothing.
  int GetMask(std::initializer_list<std::string_view> names) const;
  int GetMask(const std::vector<std::string>& names) const;

  bool isTag(std::string_view tag) const;
  const std::vector<std::string>& tags() const { return tags_; }

  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  // Wall-clock seconds one call into the scripts may run in a limited headless run; 0: unbounded.
  double watchdogSeconds() const { return watchdogSeconds_; }

 private:
  std::array<std::string, kLayerCount> layers_;
  std::vector<std::string> tags_;
  int screenWidth_ = 1920, screenHeight_ = 1080;
  double watchdogSeconds_ = 30;
};

}  // namespace engine
