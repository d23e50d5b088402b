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

// Starts nothing in SetUp: the test starts the device itself.
class RenderDeviceStart : public RenderTest {
 protected:
  void SetUp() override {}
};

// Guards the background start: frames with nothing to draw must not wait for the device (the
// boot goes on meanwhile), the first use takes it on with its line, the screen those frames
// left reads black, and a frame that draws waits for it.
TEST_F(RenderDeviceStart, BackgroundStartIsTakenOnAtTheFirstUse) {
  auto& rs = engine::render::RenderSystem::instance();
  std::vector<std::string> lines;
  int id = engine::Log::subscribe(
      [&](const std::string& text, const std::string&, engine::LogType) { lines.push_back(text); });
  rs.startOffscreenInBackground();
  engine.step();
  engine.step();
  EXPECT_TRUE(rs.starting());
  EXPECT_TRUE(lines.empty());

  auto screen = rs.readScreen();
  EXPECT_FALSE(rs.starting());
  engine::Log::unsubscribe(id);
  if (!rs.drawing()) GTEST_SKIP() << "no OpenGL device here";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("rendering with ", 0), 0u) << lines[0];
  EXPECT_EQ(str(at(screen, 2, 2)), "(0,0,0,255)");

  auto* rt = target(8, 8);
  mesh("quad", "Quad", {0, 0, 0}, {50, 50, 1}, material("Unlit/Color", Color::red()));
  camera("cam", {0, 0, -10}, rt);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {255, 0, 0, 255}));
}

// A frame that has something to draw waits for the device being started.
TEST_F(RenderDeviceStart, AFrameWithACameraWaitsForTheDevice) {
  auto& rs = engine::render::RenderSystem::instance();
  auto* rt = target(8, 8);
  mesh("quad", "Quad", {0, 0, 0}, {50, 50, 1}, material("Unlit/Color", Color::red()));
  camera("cam", {0, 0, -10}, rt);
  rs.startOffscreenInBackground();
  EXPECT_TRUE(rs.starting());
  engine.step();
  EXPECT_FALSE(rs.starting());
  if (!rs.drawing()) GTEST_SKIP() << "no OpenGL device here";
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {255, 0, 0, 255}));
}

}  // namespace
}  // namespace rendertest
