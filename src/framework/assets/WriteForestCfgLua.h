#pragma once
// A scene-editor tool: when it starts, it writes where its children (forest objects) stand as
// the Lua table "ForestSceneCfg", grouped by the map grid cell they stand in, to
// <working folder>/Assets/Game/Src/Lua/App/Config/ForestSceneCfg.lua.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace vastmoor {

class WriteForestCfgLua : public engine::Behaviour {
 public:
  // Edge of a cell in world units; 0 means 2.
  std::int32_t grid = 0;
  std::map<std::int32_t, std::vector<engine::Ref<engine::Transform>>> objDict;

  // The cell key of a world position (x, z) for a cell edge.
  static std::int32_t CellKey(float x, float z, std::int32_t grid);
  // Groups the children and builds the text (what Start writes).
  std::string BuildText();
  static std::string TargetPath();

  void Start() override;

 private:
  std::vector<std::int32_t> order_;  // cell keys in order of first appearance
};

}  // namespace vastmoor
