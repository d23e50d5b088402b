/*
 * Gathers figures about a run and writes them as one JSON file. The constructor starts the clock
 * and a count of logged errors; Collect adds to these the present state of the bundle manager and
 * the Lua leak check, and Write puts the result on disk.
 */
#include "framework/boot/RunReport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <system_error>

#include "engine/Log.h"
#include "framework/assets/ABManager.h"
#include "framework/lua/LuaInterface.h"

namespace vastmoor {
namespace fs = std::filesystem;

RunReport::RunReport() : _start(std::chrono::steady_clock::now()) {
  // The callback holds this object's address, so the destructor has to unsubscribe, and the object
  // must not be copied or moved.
  _subscription = engine::Log::subscribe([this](const std::string&, const std::string&, engine::LogType type) {
    if (type == engine::LogType::Error || type == engine::LogType::Assert || type == engine::LogType::Exception)
      ++_errors;
  });
}

RunReport::~RunReport() { engine::Log::unsubscribe(_subscription); }

// Reads the first word of each line until the key matches: "VmHWM:   51200 kB" gives 51200. On
// other lines the rest is skipped, up to 4096 characters. Without the file or the key the result
// is 0.
long PeakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      in >> kib;
      return kib;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

nlohmann::ordered_json RunReport::Collect(int frames, double gameSeconds) const {
  using json = nlohmann::ordered_json;
  // The ordered JSON type keeps the fields in the order they are set here.
  json j;
  j["frames"] = frames;
  j["wallSeconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
  // Game time is kept in floats: six places say all it knows.
  j["gameSeconds"] = std::round(gameSeconds * 1e6) / 1e6;
  j["peakResidentKiB"] = PeakResidentKiB();

  const ABManager& ab = ABManager::Instance();
  json bundles = json::array();
  for (const auto& [name, relation] : ab.bundles()) {
    // A loaded bundle without an entry among the pins is listed with 0.
    auto pin = ab.pins().find(name);
    bundles.push_back({{"name", name},
                       {"dependencies", relation.GetDependences()},
                       {"references", relation.GetRefference()},
                       {"pins", pin == ab.pins().end() ? 0 : pin->second}});
  }
  j["bundles"] = std::move(bundles);
  // Pins may name bundles that are not (or no longer) loaded.
  json pins = json::object();
  for (const auto& [name, count] : ab.pins()) pins[name] = count;
  j["pins"] = std::move(pins);
  json assets = json::array();
  // Assets are kept per bundle; an entry whose object is gone stays in the list with "alive"
  // false.
  for (const auto& [bundle, held] : ab.assets())
    for (const auto& [name, asset] : held.assets)
      assets.push_back({{"bundle", bundle}, {"asset", name}, {"alive", static_cast<bool>(asset.obj)}});
  j["assets"] = std::move(assets);

  // null: the scripts started no leak check.
  json leaks = nullptr;
  if (const luabind::LeakRecord* record = LuaInterface::Instance().EvaluateLeakCheck()) {
    leaks = json::object();
    leaks["evaluations"] = record->evaluations;
    leaks["potentialLeakCount"] = record->potentialLeakCount;
    json items = json::array();
    for (const auto& item : record->leaks)
      items.push_back({{"path", item.path}, {"type", item.type}, {"size", item.size}, {"seen", item.seen}});
    leaks["leaks"] = std::move(items);
  }
  j["luaLeaks"] = std::move(leaks);
  j["errors"] = _errors;
  return j;
}

bool RunReport::Write(const fs::path& file, int frames, double gameSeconds, std::string& error) const {
  // The whole text is made before a file is opened, so an exception in Collect leaves nothing on
  // disk.
  std::string text = Collect(frames, gameSeconds).dump(2) + "\n";
  fs::path temp = file;
  // "run.json" is first written as "run.json.part" in the same folder, so the rename stays within
  // one file system and replaces the old report in one step.
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test, since a full disk may only show when the buffer is written out. The
    // block then closes the file ahead of the rename.
    out.flush();
    if (!out) {
      error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    // The reason is already in error, so ec can be used again here.
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace vastmoor
