// Pixel tests of the stage drawn over the frame on llvmpipe: read back from the screen.
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameObject.h"
#include "engine/assets/Texture2D.h"
#include "engine/events/Canvas.h"
#include "engine/events/ScreenRect.h"
#include "engine/render/test/RenderTestSupport.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/Stage.h"
#include "ui/render/StageRenderer.h"

namespace ui {
namespace {

using rendertest::Rgba;
using rendertest::near;
using rendertest::str;

constexpr int kW = 320, kH = 240;

class StageDraw : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    rendertest::RenderTest::SetUp();
    engine::Application::instance().setScreenSize(kW, kH);
    Stage::reset();
    Stage::inst().SetSize(kW, kH);
  }
  void TearDown() override {
    Stage::reset();
    StageRenderer::inst().SetFontFile(StageRenderer::kDefaultFont);
  }
  // The colour at a UI point (origin top left) of the last drawn frame.
  Rgba at(float x, float y) {
    return rendertest::at(px_, static_cast<int>(x), kH - 1 - static_cast<int>(y));
  }
  void draw() {
    engine.step();
    px_ = rendertest::readBack(nullptr);
  }
  // Lit pixels (any channel above 40) inside and outside a UI rectangle.
  std::pair<int, int> lit(Rect r) {
    int in = 0, out = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Rgba c = at(float(x), float(y));
        if (c.r <= 40 && c.g <= 40 && c.b <= 40) continue;
        (r.Contains({float(x), float(y)}) ? in : out)++;
      }
    return {in, out};
  }
  template <class T>
  T* add(GComponent* parent = nullptr) {
    auto o = std::make_shared<T>();
    T* raw = o.get();
    (parent ? parent : static_cast<GComponent*>(GRoot::inst()))->AddChild(o);
    return raw;
  }
  GGraph* rect(float x, float y, float w, float h, Color fill, GComponent* parent = nullptr) {
    auto* g = add<GGraph>(parent);
    g->SetXY(x, y);
    g->DrawRect(w, h, 0, fill, fill);
    return g;
  }
  // A 2 x 2 image: red top row, green bottom row.
  std::shared_ptr<NTexture> twoRows() {
    image_ = std::make_unique<engine::Texture2D>(2, 2, engine::render::TextureFormat::RGBA8, false);
    image_->setFilterMode(engine::render::FilterMode::Point);
    for (int x = 0; x < 2; ++x) {
      image_->SetPixel(x, 1, engine::Color::red());
      image_->SetPixel(x, 0, engine::Color::green());
    }
    image_->Apply();
    return std::make_shared<NTexture>(static_cast<engine::Texture*>(image_.get()), 2.f, 2.f, "rows");
  }

  engine::render::Pixels px_;
  std::unique_ptr<engine::Texture2D> image_;
};

// Guards against the stage not being drawn, drawn upside down or away from its placement.
TEST_F(StageDraw, ImageWhereItIsPlacedTopRowUp) {
  auto* img = add<GImage>();
  img->setTexture(twoRows());
  img->SetXY(40, 30);
  img->SetSize(60, 40);
  draw();
  EXPECT_TRUE(near(at(45, 35), {255, 0, 0, 255})) << str(at(45, 35));
  EXPECT_TRUE(near(at(95, 65), {0, 255, 0, 255})) << str(at(95, 65));
  EXPECT_TRUE(near(at(38, 35), {0, 0, 0, 255})) << str(at(38, 35));
  EXPECT_TRUE(near(at(45, 72), {0, 0, 0, 255})) << str(at(45, 72));
  const auto& stats = engine::render::RenderSystem::instance().lastFrame();
  EXPECT_EQ(stats.uiGraphics, 1);
  EXPECT_EQ(stats.uiObjects, 2);  // the root and the image
  EXPECT_EQ(stats.drawCalls, 1);
}

// Guards against placement ignoring the hierarchy, scale, rotation or pivot: each case's
// drawn pixel sits where LocalToGlobal puts the shape's centre, and not outside its outline.
TEST_F(StageDraw, PlacementFollowsHierarchyScaleAndRotation) {
  struct Case {
    const char* what;
    float x, y, sx, sy, rot, pivot;
    Vec2 inside, outside;  // stage points
  };
  const Case cases[] = {
      {"moved", 50, 60, 1, 1, 0, 0, {55, 62}, {45, 62}},
      {"scaled 2", 50, 60, 2, 2, 0, 0, {85, 75}, {85, 81}},
      {"rotated 90 about the top left", 100, 100, 1, 1, 90, 0, {95, 130}, {105, 130}},
      {"rotated 90 about the centre", 100, 100, 1, 1, 90, 0.5f, {120, 90}, {135, 105}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage::reset();
    Stage::inst().SetSize(kW, kH);
    auto* parent = add<GComponent>();
    parent->SetXY(10, 20);
    auto* g = rect(c.x - 10, c.y - 20, 40, 10, {1, 1, 1, 1}, parent);
    g->SetScale(c.sx, c.sy);
    g->setRotation(c.rot);
    g->SetPivot(c.pivot, c.pivot);
    draw();
    Vec2 centre = g->LocalToGlobal({20, 5});
    EXPECT_TRUE(near(at(centre.x, centre.y), {255, 255, 255, 255})) << str(at(centre.x, centre.y));
    EXPECT_TRUE(near(at(c.inside.x, c.inside.y), {255, 255, 255, 255})) << str(at(c.inside.x, c.inside.y));
    EXPECT_TRUE(near(at(c.outside.x, c.outside.y), {0, 0, 0, 255})) << str(at(c.outside.x, c.outside.y));
  }
}

// Guards against alpha not multiplying down the tree or hidden objects being drawn.
TEST_F(StageDraw, AlphaMultipliesDownAndHiddenObjectsDoNotDraw) {
  auto* parent = add<GComponent>();
  parent->setAlpha(0.5f);
  rect(10, 10, 20, 20, {1, 1, 1, 1}, parent)->setAlpha(0.5f);  // a quarter of white over black
  rect(40, 10, 20, 20, {1, 1, 1, 0.5f});                       // half, from the colour
  rect(70, 10, 20, 20, {1, 1, 1, 1})->setVisible(false);
  auto* hidden = add<GComponent>();
  hidden->setVisible(false);
  rect(100, 10, 20, 20, {1, 1, 1, 1}, hidden);
  draw();
  EXPECT_TRUE(near(at(20, 20), {64, 64, 64, 255}, 4)) << str(at(20, 20));
  EXPECT_TRUE(near(at(50, 20), {128, 128, 128, 255}, 4)) << str(at(50, 20));
  EXPECT_TRUE(near(at(80, 20), {0, 0, 0, 255})) << str(at(80, 20));
  EXPECT_TRUE(near(at(110, 20), {0, 0, 0, 255})) << str(at(110, 20));
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().uiGraphics, 2);
}

// Guards against the engine's own UI canvas not being drawn, drawn upside down, or drawn over the
// stage: a yellow button at screen pixels (200, 0, 100, 60) lies at the bottom, under a stage rect,
// and a transparent full-screen panel draws nothing.
TEST_F(StageDraw, EngineCanvasUnderTheStage) {
  auto* canvasObject = engine::GameObject::Create("UICanvas");
  canvasObject->AddComponent<engine::Canvas>();
  auto* panel = engine::GameObject::Create("dragPanel");
  panel->transform()->SetParent(canvasObject->transform());
  auto* panelRect = panel->AddComponent<engine::ScreenRect>();
  panelRect->fullScreen = true;
  panelRect->color = {0, 0, 0, 0};
  auto* button = engine::GameObject::Create("button");
  button->transform()->SetParent(canvasObject->transform());
  auto* buttonRect = button->AddComponent<engine::ScreenRect>(engine::Rect{200, 0, 100, 60});
  buttonRect->color = {1, 1, 0, 1};
  rect(250, 200, 20, 20, {0, 0, 1, 1});  // the stage's own rect over the button's right half
  draw();
  EXPECT_TRUE(near(at(220, 220), {255, 255, 0, 255})) << str(at(220, 220));  // the button
  EXPECT_TRUE(near(at(260, 210), {0, 0, 255, 255})) << str(at(260, 210));    // the stage over it
  EXPECT_TRUE(near(at(220, 170), {0, 0, 0, 255})) << str(at(220, 170));      // above the button
  EXPECT_TRUE(near(at(20, 20), {0, 0, 0, 255})) << str(at(20, 20));          // the clear panel
}

// Guards against text not being drawn, or drawn outside its label.
TEST_F(StageDraw, TextPixelsInsideTheLabel) {
  auto* t = add<GTextField>();
  t->SetXY(30, 100);
  t->SetSize(200, 40);
  t->fontSize = 28;
  t->color = {1, 1, 1, 1};
  t->setText("Vastmoor 42");
  draw();
  auto [in, out] = lit({30, 100, 200, 40});
  EXPECT_GT(in, 150);
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Centred text moves right.
  auto* c = add<GTextField>();
  c->SetXY(0, 180);
  c->SetSize(kW, 40);
  c->fontSize = 20;
  c->color = {1, 1, 1, 1};
  c->align = AlignType::Center;
  c->setText("|");
  draw();
  EXPECT_EQ(lit({0, 180, kW / 2 - 20, 40}).first, 0);
  EXPECT_GT(lit({kW / 2 - 20, 180, 40, 40}).first, 0);
}

// Guards against a missing font crashing or warning every frame: one warning, no text.
TEST_F(StageDraw, MissingFontWarnsOnceAndDrawsNoText) {
  StageRenderer::inst().SetFontFile("/nonexistent/font.ttf");
  auto* t = add<GTextField>();
  t->SetSize(200, 40);
  t->fontSize = 28;
  t->color = {1, 1, 1, 1};
  t->setText("nothing");
  rect(250, 10, 20, 20, {1, 1, 1, 1});
  draw();
  draw();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("/nonexistent/font.ttf"), std::string::npos) << errors[0];
  EXPECT_EQ(lit({0, 0, 200, 40}).first, 0);
  EXPECT_TRUE(near(at(260, 20), {255, 255, 255, 255}));
}

// Guards against one draw per object: runs of one texture batch, and the counts follow.
TEST_F(StageDraw, RunsOfOneTextureShareADraw) {
  auto tex = twoRows();
  for (int i = 0; i < 3; ++i) {
    auto* img = add<GImage>();
    img->setTexture(tex);
    img->SetXY(10.f + 30.f * i, 10);
    img->SetSize(20, 20);
  }
  auto* ld = add<GLoader>();
  ld->setTexture(tex);
  ld->SetXY(200, 10);
  ld->SetSize(20, 20);
  rect(10, 100, 20, 20, {0, 0, 1, 1});
  draw();
  const auto& stats = engine::render::RenderSystem::instance().lastFrame();
  EXPECT_EQ(stats.drawCalls, 2);
  EXPECT_EQ(stats.uiGraphics, 5);
  EXPECT_TRUE(near(at(205, 12), {255, 0, 0, 255})) << str(at(205, 12));
  EXPECT_TRUE(near(at(15, 105), {0, 0, 255, 255})) << str(at(15, 105));
}

// Guards against a package image given as a file path (the file loader's) drawing nothing,
// and an undecodable one crashing.
TEST_F(StageDraw, ImageFromAFilePathDecodesOnceAndBadFilesReport) {
  const std::string dir = testing::TempDir();
  {
    std::FILE* f = std::fopen((dir + "bad.png").c_str(), "wb");
    std::fputs("not a png", f);
    std::fclose(f);
  }
  auto* img = add<GImage>();
  img->setTexture(std::make_shared<NTexture>(std::string(dir + "bad.png"), 4.f, 4.f, "bad"));
  img->SetSize(20, 20);
  auto* good = add<GImage>();
  good->setTexture(std::make_shared<NTexture>(std::string(VM_SOURCE_DIR "/src/ui/test/data/Main_icon.png"), 1.f, 1.f));
  good->SetXY(50, 50);
  good->SetSize(10, 10);
  draw();
  draw();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(near(at(55, 55), {255, 255, 255, 255})) << str(at(55, 55));
  // Nothing drawn for it; the run goes on.
  EXPECT_TRUE(near(at(5, 5), {0, 0, 0, 255})) << str(at(5, 5));
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().uiGraphics, 1);
}

// Guards against odd text crashing the drawing or spilling out: sizes of zero, below zero and
// far beyond any screen, broken UTF-8 and empty lines draw what they can and stay in place.
TEST_F(StageDraw, OddTextDrawsSafely) {
  struct Case {
    const char* what;
    float size;
    std::string text;
    bool lit;
  };
  const Case cases[] = {
      {"size zero", 0, "abc", false},
      {"size below zero", -12, "abc", false},
      {"broken UTF-8", 20, "a\xC3\x28\xF0\x9F b\xE2\x82", true},
      {"empty lines", 16, "\n\n\nx", true},
      {"capped at 512 pixels", 5000, "W", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage::reset();
    Stage::inst().SetSize(kW, kH);
    auto* t = add<GTextField>();
    t->SetXY(20, 20);
    t->SetSize(200, 120);
    t->fontSize = c.size;
    t->color = {1, 1, 1, 1};
    t->setText(c.text);
    draw();
    EXPECT_EQ(lit({20, 20, 200, 120}).first > 0, c.lit);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Guards against the stage failing without a GL device: it still counts, draws nothing, and
// says nothing more than the device change did.
TEST_F(StageDraw, WithRenderingOffTheStageCountsAndDrawsNothing) {
  auto& rs = engine::render::RenderSystem::instance();
  rs.useDevice(nullptr);
  auto* t = add<GTextField>();
  t->SetSize(200, 40);
  t->setText("off");
  rect(10, 10, 20, 20, {1, 1, 1, 1});
  engine.step();
  EXPECT_EQ(rs.lastFrame().uiGraphics, 2);
  EXPECT_EQ(rs.lastFrame().drawCalls, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(rs.startOffscreen());
  draw();
  EXPECT_TRUE(near(at(15, 15), {255, 255, 255, 255})) << str(at(15, 15));
}

}  // namespace
}  // namespace ui
