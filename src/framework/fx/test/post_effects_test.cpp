#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/fx/ScreenBlurEffect.h"
#include "framework/fx/test/FxFixture.h"

namespace vastmoor::testing {
namespace {

using engine::Color;
using engine::RenderTexture;
using rendertest::at;
using rendertest::near;
using rendertest::readBack;
using rendertest::str;

class PostEffects : public FxTest {
 protected:
  ScreenBlurEffect* blur() {
    auto* go = engine::GameObject::Create("blur");
    auto* b = go->AddComponent<ScreenBlurEffect>();
    b->blur_mat = material("Hidden/Blur");
    b->render_blur_effect = true;
    return b;
  }
  void addShader(const std::string& name, const std::string& body) {
    ASSERT_TRUE(engine::Shader::Add("#shader " + name +
                                    "\n#property _MainTex texture white\n#pass\n#ztest always\n#cull off\n"
                                    "#vertex\nout vec2 uv;\nvoid main() { uv = vm_UV; gl_Position = "
                                    "vm_ObjectToClip(vm_Vertex); }\n#fragment\nuniform sampler2D _MainTex;\n"
                                    "uniform vec4 _MainTex_TexelSize;\nin vec2 uv;\nvoid main() { " +
                                    body + " }\n"));
  }
};

// Guards against the blur not spreading a one-pixel line over the taps "_BlurSize" spaces (size x (spread x c + 1)).
TEST_F(PostEffects, BlurSpreadsOnePixelLine) {
  struct Case {
    float size, spread;
    std::vector<int> lit;  // columns of the 32-wide image that come out non-black
  } cases[] = {
      {1, 0, {14, 15, 16, 17, 18}},  // taps at 0, +-1, +-2
      {1, 1, {12, 14, 16, 18, 20}},  // radius 2: taps at 0, +-2, +-4
      {0.5f, 3, {12, 14, 16, 18, 20}},
  };
  for (const auto& c : cases) {
    auto* src = columns(32, 8, {16});
    auto* dst = target(32, 8, 0);
    auto* b = blur();
    b->blur_down_sample = 1;
    b->blur_iteration = 1;
    b->blur_size = c.size;
    b->blur_spread = c.spread;
    b->OnRenderImage(src, dst);
    auto row = redRow(dst);
    for (int x = 0; x < 32; ++x) {
      bool lit = std::find(c.lit.begin(), c.lit.end(), x) != c.lit.end();
      EXPECT_EQ(row[x] > 4, lit) << "size " << c.size << " spread " << c.spread << " column " << x << ": " << row[x];
    }
    EXPECT_NEAR(row[16], 103, 3);  // centre weight 0.4026
    EXPECT_NEAR(row[c.lit[1]], 62, 3);
    EXPECT_NEAR(row[c.lit[0]], 14, 3);
  }
}

// Guards against blur_down_sample 0 dividing by zero (or drawing nothing): it counts as 1, with one warning line.
TEST_F(PostEffects, DownSampleZeroCountsAsOne) {
  auto* src = columns(32, 8, {16});
  auto* one = target(32, 8, 0);
  auto* zero = target(32, 8, 0);
  auto* b = blur();
  b->blur_iteration = 1;
  b->blur_down_sample = 1;
  b->OnRenderImage(src, one);
  for (int down : {0, 0, -3}) {
    b->blur_down_sample = down;
    b->OnRenderImage(src, zero);
    EXPECT_EQ(redRow(zero), redRow(one)) << down;
  }
  int warnings = 0;
  for (const auto& e : errors) warnings += e.find("blur_down_sample") != std::string::npos;
  EXPECT_EQ(warnings, 2) << "one line per bad value in a row";
  EXPECT_EQ(b->blur_down_sample, -3) << "the field keeps what the scripts set";
}

// Guards against the snapshot not reaching the callback at a quarter size, the screen not showing the plain frame, or
// the component staying on; and against a snapshot firing while continuous blur is on.
TEST_F(PostEffects, ScreenShotThenContinuous) {
  auto* rt = target(64, 32);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::red());
  auto* b = cam->gameObject()->AddComponent<ScreenBlurEffect>();
  b->blur_mat = material("Hidden/Blur");
  b->setEnabled(false);
  int calls = 0;
  int w = 0, h = 0;
  int shotRed = 0;
  b->EnableBlurRender(BlurType::ScreenShot, nullptr, [&](RenderTexture* t) {
    ++calls;
    ASSERT_NE(t, nullptr);
    w = t->width();
    h = t->height();
    shotRed = at(readBack(t), 2, 2).r;
    RenderTexture::ReleaseTemporary(t);
  });
  EXPECT_TRUE(b->enabled());
  EXPECT_EQ(b->blur_iteration, 4);
  engine.step();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_GT(shotRed, 250);
  EXPECT_TRUE(near(at(readBack(rt), 5, 5), {255, 0, 0, 255}));
  EXPECT_FALSE(b->enabled());
  EXPECT_FALSE(b->render_blur_screenShot);
  engine.step();
  EXPECT_EQ(calls, 1);

  // Both requests: the continuous blur shows and the snapshot waits.
  BlurData d;
  d.blur_down_sample = 2;
  b->EnableBlurRender(BlurType::Normal, &d, nullptr);
  b->EnableBlurRender(BlurType::ScreenShot, &d, [&](RenderTexture* t) {
    ++calls;
    RenderTexture::ReleaseTemporary(t);
  });
  engine.step();
  engine.step();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(b->enabled() && b->render_blur_effect && b->render_blur_screenShot);
  b->DisabledBlurRender();
  EXPECT_FALSE(b->enabled() || b->render_blur_effect || b->render_blur_screenShot);
}

// Guards against the blur and the post chain making new targets every frame instead of reusing pooled ones.
TEST_F(PostEffects, EffectsReusePooledTargets) {
  addShader("Test/FxPoolHalve", "vm_FragColor = texture(_MainTex, uv) * 0.5;");
  auto* rt = target(64, 32);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::red());
  auto* b = cam->gameObject()->AddComponent<ScreenBlurEffect>();
  b->blur_mat = material("Hidden/Blur");
  b->EnableBlurRender(BlurType::Normal, nullptr, nullptr);
  auto* post = cam->gameObject()->AddComponent<GamePostEffect>();
  for (const char* n : {"a", "b", "c"}) post->AddMat(n, material("Test/FxPoolHalve"));
  engine.step();
  const int pooled = RenderTexture::temporaryCount();
  for (int i = 0; i < 5; ++i) engine.step();
  EXPECT_EQ(RenderTexture::temporaryCount(), pooled);
  EXPECT_TRUE(near(at(readBack(rt), 30, 16), {32, 0, 0, 255}, 2)) << str(at(readBack(rt), 30, 16));
}

// Guards against a blur without a material (or with no request) not passing the image through unchanged.
TEST_F(PostEffects, BlurWithoutMaterialCopies) {
  auto* src = columns(16, 4, {3});
  auto* dst = target(16, 4, 0);
  auto* b = blur();
  b->blur_mat = nullptr;
  b->OnRenderImage(src, dst);
  EXPECT_EQ(redRow(dst), redRow(src));
}

// Guards against the post chain applying its materials out of list order, AddMat keeping a second entry of one name,
// or RemoveMat removing the wrong one.
TEST_F(PostEffects, PostChainAppliesMaterialsInOrder) {
  addShader("Test/FxAddRed", "vm_FragColor = texture(_MainTex, uv) + vec4(0.5, 0.0, 0.0, 0.0);");
  addShader("Test/FxHalve", "vm_FragColor = texture(_MainTex, uv) * 0.5;");
  auto* rt = target(8, 8);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::black());
  auto* post = cam->gameObject()->AddComponent<GamePostEffect>();
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {0, 0, 0, 255})) << "empty chain: a copy";
  post->AddMat("add", material("Test/FxAddRed"));
  post->AddMat("halve", material("Test/FxHalve"));
  post->AddMat("add", material("Test/FxHalve"));
  ASSERT_EQ(post->postEffDatas.size(), 2u);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {64, 0, 0, 255}, 2)) << str(at(readBack(rt), 4, 4));
  post->RemoveMat("add");
  post->AddMat("add", material("Test/FxAddRed"));
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {128, 0, 0, 255}, 2)) << str(at(readBack(rt), 4, 4));
  post->RemoveMat("nothing");
  EXPECT_EQ(post->postEffDatas.size(), 2u);
}

// Guards against later materials of the chain drawing from the destination into itself (undefined on GPUs; the
// renderer then has to copy first): each pass reads the previous pass's output in one draw of its own, so three
// one-texel shifts move a line by three in three draws.
TEST_F(PostEffects, PostChainPassesReadThePreviousOutput) {
  addShader("Test/FxShift", "vm_FragColor = texture(_MainTex, uv - vec2(_MainTex_TexelSize.x, 0.0));");
  auto* src = columns(32, 8, {10});
  auto* dst = target(32, 8, 0);
  auto* go = engine::GameObject::Create("post");
  auto* post = go->AddComponent<GamePostEffect>();
  for (const char* n : {"a", "b", "c"}) post->AddMat(n, material("Test/FxShift"));
  const int before = engine::render::RenderSystem::instance().thisFrame().blits;
  post->OnRenderImage(src, dst);
  EXPECT_EQ(engine::render::RenderSystem::instance().thisFrame().blits - before, 3);
  auto row = redRow(dst);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(row[x] > 128, x == 13) << "column " << x << ": " << row[x];
  EXPECT_EQ(redRow(src)[10], 255) << "the source stays as it was";
}

}  // namespace
}  // namespace vastmoor::testing
