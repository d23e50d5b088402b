#pragma once
// A small skinned glTF model written at test time: a red strip 0.5 wide from y 0 to 2 (glTF
// space) on two bones, "Root" at the origin and its child "Arm" at y 1; the top vertices
// follow Arm. Clip 0 "bend" turns Arm from 0 to 90 degrees about +z over 1 s, clip 1 "still"
// holds it straight; "bend" carries the event "Swing" (2, 0.25, "up") at 0.5 s. Node values to check the import against: Figure at (1, 2, 3) turned 30
// degrees about y, the skinned "Body" scaled 3 (ignored by skinning), "Marker" placed by a
// matrix (90 degrees about x, at x 0.5).
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/test/gltf_writer.h"

namespace assetstest {

inline engine::Bytes gltfFigure() {
  using nlohmann::json;
  engine::Bytes bin;
  json views = json::array(), acc = json::array();
  auto view = [&](const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    const std::size_t at = bin.size();
    bin.insert(bin.end(), c, c + n);
    while (bin.size() % 4) bin.push_back(0);
    views.push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", n}});
    return views.size() - 1;
  };
  auto accessor = [&](const void* p, std::size_t n, int ct, int count, const char* type) {
    acc.push_back({{"bufferView", view(p, n)}, {"componentType", ct}, {"count", count}, {"type", type}});
    return acc.size() - 1;
  };
  const float pos[] = {-0.25f, 0, 0, 0.25f, 0, 0, -0.25f, 1, 0, 0.25f, 1, 0, -0.25f, 2, 0, 0.25f, 2, 0};
  const float nrm[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
  const std::uint8_t joints[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const std::uint16_t idx[] = {1, 0, 2, 1, 2, 3, 3, 2, 4, 3, 4, 5};  // counter-clockwise seen from -z
  const float ibm[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
  const float s45 = std::sqrt(0.5f);
  const float times[] = {0, 1}, bend[] = {0, 0, 0, 1, 0, 0, s45, s45};
  const float stillTimes[] = {0, 0.5f}, still[] = {0, 0, 0, 1, 0, 0, 0, 1};
  json attrs = {{"POSITION", accessor(pos, sizeof pos, 5126, 6, "VEC3")},
                {"NORMAL", accessor(nrm, sizeof nrm, 5126, 6, "VEC3")},
                {"JOINTS_0", accessor(joints, sizeof joints, 5121, 6, "VEC4")},
                {"WEIGHTS_0", accessor(weights, sizeof weights, 5126, 6, "VEC4")}};
  acc[0]["min"] = {-0.25f, 0, 0};
  acc[0]["max"] = {0.25f, 2, 0};
  const auto indices = accessor(idx, sizeof idx, 5123, 12, "SCALAR");
  const auto inverse = accessor(ibm, sizeof ibm, 5126, 2, "MAT4");
  const auto t0 = accessor(times, sizeof times, 5126, 2, "SCALAR");
  const auto v0 = accessor(bend, sizeof bend, 5126, 2, "VEC4");
  const auto t1 = accessor(stillTimes, sizeof stillTimes, 5126, 2, "SCALAR");
  const auto v1 = accessor(still, sizeof still, 5126, 2, "VEC4");
  const float s15 = std::sin(15.0f * 3.14159265f / 180), c15 = std::cos(15.0f * 3.14159265f / 180);
  json doc;
  doc["asset"] = {{"version", "2.0"}};
  doc["scene"] = 0;
  doc["scenes"] = json::array({json{{"nodes", {0}}}});
  doc["nodes"] = json::array(
      {json{{"name", "Figure"}, {"children", {1, 3, 4}}, {"translation", {1, 2, 3}}, {"rotation", {0, s15, 0, c15}}},
       json{{"name", "Root"}, {"children", {2}}}, json{{"name", "Arm"}, {"translation", {0, 1, 0}}},
       json{{"name", "Body"}, {"mesh", 0}, {"skin", 0}, {"scale", {3, 3, 3}}},
       json{{"name", "Marker"}, {"matrix", {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0.5, 0, 0, 1}}}});
  doc["skins"] = json::array({json{{"joints", {1, 2}}, {"skeleton", 1}, {"inverseBindMatrices", inverse}}});
  doc["meshes"] = json::array(
      {json{{"name", "body"}, {"primitives", json::array({json{{"attributes", attrs}, {"indices", indices}, {"material", 0}}})}}});
  doc["materials"] = json::array({json{{"name", "red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}}});
  auto animation = [&](const char* name, std::size_t in, std::size_t out) {
    return json{{"name", name},
                {"samplers", json::array({json{{"input", in}, {"output", out}, {"interpolation", "LINEAR"}}})},
                {"channels", json::array({json{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}})}};
  };
  doc["animations"] = json::array({animation("bend", t0, v0), animation("still", t1, v1)});
  doc["animations"][0]["extras"] = json::parse(
      R"({"events": [{"time": 0.5, "functionName": "Swing", "intParameter": 2, "floatParameter": 0.25,
                      "stringParameter": "up"}]})");
  doc["bufferViews"] = views;
  doc["accessors"] = acc;
  doc["buffers"] = json::array({json{{"byteLength", bin.size()}}});
  const std::string text = gltfText(doc, bin);
  return engine::Bytes(text.begin(), text.end());
}

}  // namespace assetstest
