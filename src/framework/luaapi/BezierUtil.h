#pragma once
// Quadratic Bezier sampling (C++ only).
#include <vector>

#include "engine/math/Vector3.h"

namespace vastmoor {

class BezierUtil {
 public:
  // segmentNum points at t = i / segmentNum for i = 1..segmentNum (the start point is left out,
  // the last is the end point), each also written to the engine log. Throws
  // std::invalid_argument for a negative count.
  static std::vector<engine::Vector3> GetBeizerList(engine::Vector3 startPoint, engine::Vector3 controlPoint,
                                                    engine::Vector3 endPoint, int segmentNum);
  static engine::Vector3 PointAt(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2, float t);
};

}  // namespace vastmoor
