/*
 * Groups the transform's children by grid cell and writes their placements as a Lua table. Start
 * builds the whole text before it touches the old file, then replaces that file. BuildText works
 * in two passes: the first fills objDict and order_, the second prints the cells in the order they
 * were first met.
 */
#include "framework/assets/WriteForestCfgLua.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"

namespace vastmoor {

namespace {

// Integer division rounded toward positive infinity.
std::int32_t divUp(std::int32_t a, std::int32_t b) {
  // Division truncates toward zero, so only an inexact positive quotient needs a step up: 5 / 2
  // gives 2 and becomes 3, while -5 / 2 gives -2, which is already rounded up.
  std::int32_t q = a / b;
  if (a % b != 0 && ((a % b > 0) == (b > 0))) ++q;
  return q;
}

std::string num(float v) {
  char buf[32];
  // Gives the shortest text that reads back as the same float, with a point as decimal sign
  // whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Exponents as the scripts' number text writes them ("1E+20", "1E-05").
  if (auto e = s.find('e'); e != std::string::npos) {
    std::string exp = s.substr(e + 1);
    const char sign = exp[0] == '-' ? '-' : '+';
    if (exp[0] == '-' || exp[0] == '+') exp.erase(0, 1);
    while (exp.size() < 2) exp.insert(0, "0");
    s = s.substr(0, e) + "E" + sign + exp;
  }
  return s;
}

}  // namespace

std::int32_t WriteForestCfgLua::CellKey(float x, float z, std::int32_t grid) {
  const auto X = static_cast<std::int32_t>(std::ceil(x));
  const auto Z = static_cast<std::int32_t>(std::ceil(z));
  // Packs both cell numbers into one integer. For x = 4.1, z = 7 and grid 2 the coordinates round
  // up to 5 and 7, the cells are 3 and 4, and the key is 30004. Keys stay distinct only while the
  // z cell numbers span no more than 10000 values.
  return divUp(X, grid) * 10000 + divUp(Z, grid);
}

std::string WriteForestCfgLua::BuildText() {
  // Also prevents a division by zero in divUp.
  if (grid == 0) grid = 2;
  objDict.clear();
  order_.clear();
  engine::Transform* root = transform();
  for (int i = 0; i < root->childCount(); ++i) {
    engine::Transform* child = root->GetChild(i);
    const engine::Vector3 p = child->position();
    const std::int32_t key = CellKey(p.x, p.z, grid);
    auto [it, fresh] = objDict.try_emplace(key);
    // Recorded only when the key is new, so each cell is printed once.
    if (fresh) order_.push_back(key);
    it->second.emplace_back(child);
  }
  std::string text = "local ForestSceneCfg =\n{";
  bool firstCell = true;
  for (std::int32_t key : order_) {
    text += firstCell ? "\n   [" : ",\n   [";
    firstCell = false;
    text += std::to_string(key) + "] = {";
    bool firstEntry = true;
    for (const auto& ref : objDict[key]) {
      engine::Transform* t = ref.get();
      // Skipped before the comma is written, so a vanished child leaves no empty entry behind.
      if (!t) continue;
      if (!firstEntry) text += ",";
      firstEntry = false;
      const std::string& name = t->gameObject()->name();
      const engine::Vector3 p = t->position();
      const engine::Vector3 r = t->localEulerAngles();
      // The name is cut at its first space, so "Tree (3)" is written as "Tree"; a name without a
      // space is kept whole.
      text += "{\"" + name.substr(0, name.find(' ')) + "\",";
      // Angles come normalised to 0..360, never as -0.
      for (float v : {p.x, p.y, p.z, r.x + 0.0f, r.y + 0.0f, r.z + 0.0f}) text += num(v) + ",";
      // Only the x scale is written, as the eighth and last value after the name, position and
      // angles.
      text += num(t->localScale().x) + "}";
    }
    text += "}";
  }
  text += "\n}\nreturn ForestSceneCfg";
  return text;
}

std::string WriteForestCfgLua::TargetPath() {
  // Relative to the working folder of the process, so the result depends on where it was started.
  return std::filesystem::current_path().string() + "/Assets/Game/Src/Lua/App/Config/ForestSceneCfg.lua";
}

void WriteForestCfgLua::Start() {
  const std::string text = BuildText();
  const std::string path = TargetPath();
  std::error_code ec;
  // The error code is ignored on purpose: a missing old file is normal, and a path that cannot be
  // written shows up when the file is opened.
  std::filesystem::remove(path, ec);
  // The engine's life cycle does not carry exceptions: the platform's error is logged instead.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return engine::Log::error("WriteForestCfgLua: cannot create " + path + ": " + std::strerror(errno));
  out << text;
  // Forces buffered text out, so that a failed write is visible to the check below.
  out.flush();
  if (!out) engine::Log::error("WriteForestCfgLua: cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace vastmoor
