// The device switch: off-screen OpenGL, the null device, and back.
#include <gtest/gtest.h>

#include "engine/render/test/RenderTestSupport.h"

namespace rendertest {
namespace {

using engine::Color;
using RenderDevice = RenderTest;

// Guards against device names of an earlier device being used after a switch (stale handles, a crash in the driver).
TEST_F(RenderDevice, SwitchingDevicesRemakesWhatWasUploaded) {
  auto& rs = engine::render::RenderSystem::instance();
  auto* rt = target(8, 8);
  mesh("quad", "Quad", {0, 0, 0}, {50, 50, 1}, material("Unlit/Color", Color::red()));
  camera("cam", {0, 0, -10}, rt);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {255, 0, 0, 255}));
  const int before = rs.generation();

  rs.useDevice(nullptr);  // rendering off: the same frame runs, nothing is drawn
  EXPECT_FALSE(rs.drawing());
  engine.step();
  EXPECT_EQ(rs.lastFrame().drawCalls, 1);
  EXPECT_EQ(at(readBack(rt), 4, 4).r, 0);

  ASSERT_TRUE(rs.startOffscreen());
  EXPECT_GT(rs.generation(), before + 1);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {255, 0, 0, 255}));
}

}  // namespace
}  // namespace rendertest
