// BezierUtil's sampling.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/luaapi/BezierUtil.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using engine::Vector3;

// Guards against the curve starting at t = 0, missing the end point, or points not reaching the log.
TEST(BezierUtil, SegmentsEndAtTheEndPoint) {
  const Vector3 p0{0, 0, 0}, p1{2, 4, 0}, p2{4, 0, 2};
  struct Case {
    int segments;
    std::vector<Vector3> points;
  } cases[] = {
      {0, {}},
      {1, {p2}},
      {2, {{2, 2, 0.5f}, p2}},  // the midpoint: p0/4 + p1/2 + p2/4
      {4, {{1, 1.5f, 0.125f}, {2, 2, 0.5f}, {3, 1.5f, 1.125f}, p2}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto got = BezierUtil::GetBeizerList(p0, p1, p2, c.segments);
    ASSERT_EQ(got.size(), c.points.size()) << c.segments;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.points[i].x, 1e-5) << c.segments << " #" << i;
      EXPECT_NEAR(got[i].y, c.points[i].y, 1e-5) << c.segments << " #" << i;
      EXPECT_NEAR(got[i].z, c.points[i].z, 1e-5) << c.segments << " #" << i;
    }
    EXPECT_EQ(log.lines.size(), c.points.size());
  }
  LogCapture log;
  BezierUtil::GetBeizerList(p0, p1, p2, 2);
  EXPECT_TRUE(log.has("(2.00, 2.00, 0.50)"));
}

// Guards against a negative count looping or allocating instead of raising.
TEST(BezierUtil, NegativeCountRaises) {
  EXPECT_THROW(BezierUtil::GetBeizerList({}, {}, {}, -1), std::invalid_argument);
}

}  // namespace
}  // namespace vastmoor::testing
