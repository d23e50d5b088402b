/*
 * Samples a quadratic Bezier curve at evenly spaced parameter values and logs each sample.
 */
#include "framework/luaapi/BezierUtil.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "engine/Log.h"

namespace vastmoor {

// The three weights add up to 1: t = 0 gives p0, t = 1 gives p2, and t = 0.5 mixes them 0.25, 0.5,
// 0.25.
engine::Vector3 BezierUtil::PointAt(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, float t) {
  float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

std::vector<engine::Vector3> BezierUtil::GetBeizerList(engine::Vector3 startPoint, engine::Vector3 controlPoint,
                                                       engine::Vector3 endPoint, int segmentNum) {
  // Must come before reserve, where a negative count would turn into a huge size_t. Zero passes
  // and gives an empty list, as the loop with its division never runs.
  if (segmentNum < 0)
    throw std::invalid_argument("GetBeizerList: segmentNum must not be negative, not " + std::to_string(segmentNum));
  std::vector<engine::Vector3> points;
  points.reserve(static_cast<size_t>(segmentNum));
  for (int i = 1; i <= segmentNum; ++i) {
    // Four segments give 0.25, 0.5, 0.75 and exactly 1.
    float t = static_cast<float>(i) / static_cast<float>(segmentNum);
    points.push_back(PointAt(startPoint, controlPoint, endPoint, t));
    const auto& p = points.back();
    engine::Log::info(fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z));
  }
  return points;
}

}  // namespace vastmoor
