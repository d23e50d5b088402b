// Pixel tests of the OpenGL renderer on llvmpipe: read back from render textures.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"
#include "engine/render/test/RenderTestSupport.h"

namespace rendertest {
namespace {

using engine::Color;
using engine::Vector3;
using RenderPixels = RenderTest;

// Guards against a mesh not landing where the camera projects it (matrices, winding or viewport wrong).
TEST_F(RenderPixels, RedUnlitQuadWhereTheCameraProjectsIt) {
  auto* rt = target(64, 48);
  auto* quad = mesh("quad", "Quad", {1, 0.5f, 0}, {2, 2, 1}, material("Unlit/Color", Color::red()));
  auto* cam = camera("cam", {0, 0, -10}, rt);
  engine.step();
  auto px = readBack(rt);
  Vector3 centre = cam->WorldToScreenPoint(quad->transform()->position());
  Vector3 corner = cam->WorldToScreenPoint({2, 1.5f, 0});
  EXPECT_TRUE(near(at(px, int(centre.x), int(centre.y)), {255, 0, 0, 255}))
      << str(at(px, int(centre.x), int(centre.y)));
  EXPECT_TRUE(near(at(px, int(corner.x) - 1, int(corner.y) - 1), {255, 0, 0, 255}));
  EXPECT_TRUE(near(at(px, int(corner.x) + 1, int(corner.y) + 1), {0, 0, 255, 255}));
  EXPECT_TRUE(near(at(px, 0, 0), {0, 0, 255, 255}));
  const auto& stats = engine::render::RenderSystem::instance().lastFrame();
  EXPECT_EQ(stats.drawCalls, 1);
  EXPECT_EQ(stats.triangles, 2);
  EXPECT_EQ(stats.objects, 1);
  // The quad's back faces away from a camera behind it: culled.
  cam->transform()->setPosition({0, 0, 10});
  cam->transform()->setEulerAngles({0, 180, 0});
  engine.step();
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 1);
  EXPECT_TRUE(near(at(readBack(rt), 32, 24), {0, 0, 255, 255}));
}

// Guards against cameras drawing out of depth order, ignoring clear flags or drawing layers outside their mask.
TEST_F(RenderPixels, DepthOrderClearFlagsAndCullingMasks) {
  auto* rt = target(32, 32);
  mesh("near red", "Quad", {0, 0, 0}, {4, 4, 1}, material("Unlit/Color", Color::red()), 8);
  mesh("far green", "Quad", {0, 0, 5}, {8, 8, 1}, material("Unlit/Color", Color::green()), 9);
  auto* a = camera("a", {0, 0, -10}, rt);
  auto* b = camera("b", {0, 0, -10}, rt);
  a->cullingMask = 1 << 8;
  b->cullingMask = 1 << 9;
  b->clearFlags = engine::CameraClearFlags::Depth;
  struct Case {
    float depthA, depthB;
    Rgba centre;
  } cases[] = {
      {0, 1, {0, 255, 0, 255}},  // b last, depth cleared: green over red
      {1, 0, {255, 0, 0, 255}},  // a last: red over green
  };
  for (const auto& c : cases) {
    a->depth = c.depthA;
    b->depth = c.depthB;
    engine.step();
    auto px = readBack(rt);
    EXPECT_TRUE(near(at(px, 16, 16), c.centre)) << str(at(px, 16, 16));
    EXPECT_TRUE(near(at(px, 1, 1), {0, 0, 255, 255}))
        << str(at(px, 1, 1));  // outside both: a's clear, b clears depth only
  }
  a->cullingMask = 0;
  b->cullingMask = 1 << 30;
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 16, 16), {0, 0, 255, 255}));
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 0);
}

// Guards against the viewport rect being ignored: a camera drawing into the right half only.
TEST_F(RenderPixels, ViewportRectLimitsDrawingAndClearing) {
  auto* rt = target(40, 20);
  mesh("quad", "Quad", {0, 0, 0}, {50, 50, 1}, material("Unlit/Color", Color::red()));
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->rect = {0.5f, 0, 0.5f, 1};
  engine.step();
  auto px = readBack(rt);
  EXPECT_TRUE(near(at(px, 30, 10), {255, 0, 0, 255}));
  EXPECT_TRUE(near(at(px, 5, 10), {0, 0, 0, 0}, 1)) << str(at(px, 5, 10));
}

float decodeDepth(Rgba c) { return c.r / 255.0f + c.g / 65025.0f + c.b / 16581375.0f + c.a / 4228250625.0f; }

// Guards against the replacement depth pass drawing the wrong objects or depth not growing with distance.
TEST_F(RenderPixels, ReplacementDepthPassGrowsWithDistance) {
  auto* rt = target(60, 20);
  auto* opaque = material("Unlit/Color");
  mesh("near", "Quad", {-3, 0, 2}, {2, 2, 1}, opaque);
  mesh("mid", "Quad", {0, 0, 10}, {4, 4, 1}, opaque);
  mesh("far", "Quad", {3, 0, 30}, {9, 9, 1}, opaque);
  mesh("glass", "Quad", {0, 0, 1}, {1, 1, 1}, material("Sprites/Default"));  // transparent: no depth
  auto* cam = camera("cam", {0, 0, -5}, rt, Color::clear());
  cam->orthographic = true;
  cam->orthographicSize = 2;
  cam->farClipPlane = 100;
  cam->setEnabled(false);  // drawn only on demand
  cam->RenderWithShader(engine::Shader::Find("vemto/DeapthTextureShader"), "RenderType");
  auto px = readBack(rt);
  float n = decodeDepth(at(px, 15, 10)), m = decodeDepth(at(px, 30, 10)), f = decodeDepth(at(px, 45, 10));
  EXPECT_NEAR(n, 7.0f / 100, 0.01f);
  EXPECT_NEAR(m, 15.0f / 100, 0.01f);
  EXPECT_NEAR(f, 35.0f / 100, 0.01f);
  EXPECT_LT(n, m);
  EXPECT_LT(m, f);
  EXPECT_EQ(engine::render::RenderSystem::instance().thisFrame().drawCalls, 3);
  EXPECT_FALSE(engine::Shader::Find("vemto/DeapthTextureShader") == engine::Shader::errorShader());
}

// Guards against the blur passes not spreading a one-pixel line over five pixels (taps at 0, ±1, ±2 texels).
TEST_F(RenderPixels, BlurSpreadsAOnePixelLine) {
  engine::Texture2D line(32, 8, engine::render::TextureFormat::RGBA8, false);
  line.setFilterMode(engine::render::FilterMode::Point);
  for (int y = 0; y < 8; ++y) line.SetPixel(16, y, Color::white());
  line.Apply();
  auto* out = target(32, 8, 0);
  auto* blur = material("Hidden/Blur");
  struct Case {
    float size;
    int width;
  } cases[] = {{1, 5}, {2, 5}};
  for (const auto& c : cases) {
    blur->SetFloat("_BlurSize", c.size);
    engine::render::RenderSystem::instance().blit(&line, out, blur, 0);
    auto px = readBack(out);
    int lit = 0;
    for (int x = 0; x < 32; ++x) lit += at(px, x, 4).r > 2;
    EXPECT_EQ(lit, c.width) << "_BlurSize " << c.size;
    EXPECT_NEAR(at(px, 16, 4).r, 0.4026 * 255, 3);
    EXPECT_NEAR(at(px, 16 + int(c.size), 4).r, 0.2442 * 255, 3);
    EXPECT_EQ(at(px, 16 - int(c.size), 4).r, at(px, 16 + int(c.size), 4).r);
  }
  // The vertical pass leaves a vertical line as it is.
  engine::render::RenderSystem::instance().blit(&line, out, blur, 1);
  EXPECT_GT(at(readBack(out), 16, 4).r, 250);
  EXPECT_LT(at(readBack(out), 15, 4).r, 3);
}

// Two materials applied in order through a temporary: never reading and writing one target.
class TwoPassEffect : public engine::Cloneable<TwoPassEffect>, public engine::ImageEffect {
 public:
  engine::Material* first = nullptr;
  engine::Material* second = nullptr;
  void OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) override {
    auto& rs = engine::render::RenderSystem::instance();
    auto* tmp = engine::RenderTexture::GetTemporary(src->width(), src->height());
    rs.blit(src, tmp, first);
    rs.blit(tmp, dst, second);
    engine::RenderTexture::ReleaseTemporary(tmp);
  }
};

// Guards against a post chain applying its materials out of order or in place.
TEST_F(RenderPixels, PostChainAppliesTwoMaterialsInOrder) {
  ASSERT_TRUE(engine::Shader::Add(R"(#shader Test/AddRed
#property _MainTex texture white
#pass
#ztest always
#cull off
#vertex
out vec2 uv;
void main() { uv = vm_UV; gl_Position = vm_ObjectToClip(vm_Vertex); }
#fragment
uniform sampler2D _MainTex;
in vec2 uv;
void main() { vm_FragColor = texture(_MainTex, uv) + vec4(0.5, 0.0, 0.0, 0.0); }
)"));
  ASSERT_TRUE(engine::Shader::Add(R"(#shader Test/Halve
#property _MainTex texture white
#pass
#ztest always
#cull off
#vertex
out vec2 uv;
void main() { uv = vm_UV; gl_Position = vm_ObjectToClip(vm_Vertex); }
#fragment
uniform sampler2D _MainTex;
in vec2 uv;
void main() { vm_FragColor = texture(_MainTex, uv) * 0.5; }
)"));
  auto* rt = target(16, 16);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::black());
  auto* fx = cam->gameObject()->AddComponent<TwoPassEffect>();
  fx->first = material("Test/AddRed");
  fx->second = material("Test/Halve");
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 8, 8), {64, 0, 0, 255}, 2)) << str(at(readBack(rt), 8, 8));  // (0 + .5) * .5
  std::swap(fx->first, fx->second);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 8, 8), {128, 0, 0, 255}, 2)) << str(at(readBack(rt), 8, 8));  // 0 * .5 + .5
  // A blit from a target into itself goes through a copy and still reads the old image.
  engine::render::RenderSystem::instance().blit(rt, rt, fx->first);
  EXPECT_TRUE(near(at(readBack(rt), 8, 8), {64, 0, 0, 255}, 2)) << str(at(readBack(rt), 8, 8));
}

// Guards against property blocks leaking into the shared material or other renderers.
TEST_F(RenderPixels, PropertyBlockOverridesOneRendererOnly) {
  auto* rt = target(40, 20);
  auto* shared = material("Unlit/Color", Color::red());
  mesh("left", "Quad", {-2, 0, 0}, {2, 2, 1}, shared);
  auto* right = mesh("right", "Quad", {2, 0, 0}, {2, 2, 1}, shared);
  engine::MaterialPropertyBlock block;
  block.SetColor("_Color", Color::green());
  right->GetComponent<engine::MeshRenderer>()->SetPropertyBlock(block);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2.5f;
  engine.step();
  auto px = readBack(rt);
  EXPECT_TRUE(near(at(px, 10, 10), {255, 0, 0, 255})) << str(at(px, 10, 10));
  EXPECT_TRUE(near(at(px, 30, 10), {0, 255, 0, 255})) << str(at(px, 30, 10));
  EXPECT_EQ(shared->GetColor("_Color").g, 0.0f);
}

// Guards against bad input crashing: missing shader, wrong property kind, bad render texture sizes.
TEST_F(RenderPixels, BadInputGivesClearErrors) {
  auto* missing = engine::Shader::Find("No/Such Shader");
  EXPECT_EQ(missing, engine::Shader::errorShader());
  engine::Shader::Find("No/Such Shader");
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.find("No/Such Shader") != std::string::npos; }),
            1);
  auto* rt = target(16, 16);
  engine::Material m(missing);
  mesh("quad", "Cube", {0, 0, 0}, {3, 3, 3}, &m);
  camera("cam", {0, 0, -10}, rt);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 8, 8), {255, 0, 255, 255}));  // magenta

  errors.clear();
  auto* tex = material("Unlit/Texture");
  tex->SetFloat("_MainTex", 3.0f);
  EXPECT_THAT(errors, ::testing::ElementsAre(
                          ::testing::HasSubstr("\"_MainTex\" of shader \"Unlit/Texture\" is a texture, not a float")));
  EXPECT_FALSE(tex->floats().count("_MainTex"));

  const int limit = engine::render::RenderSystem::instance().device().maxTextureSize();
  struct Case {
    int w, h;
  } sizes[] = {{0, 16}, {16, 0}, {-4, 4}, {limit + 1, 4}};
  for (const auto& s : sizes) {
    errors.clear();
    engine::RenderTexture bad(s.w, s.h);
    EXPECT_FALSE(bad.Create());
    EXPECT_FALSE(bad.IsCreated());
    EXPECT_THAT(errors, ::testing::ElementsAre(::testing::HasSubstr("is outside 1..")));
    EXPECT_EQ(engine::RenderTexture::GetTemporary(s.w, s.h), nullptr);
    auto* cam = camera("bad", {0, 0, -10}, &bad);
    engine.step();  // draws nothing, says so once more at most
    engine::Object::DestroyImmediate(cam->gameObject());
  }
}

// Guards against ReadPixels reading the wrong rows or rect into a texture.
TEST_F(RenderPixels, ReadPixelsCopiesTheActiveTargetsRect) {
  auto* rt = target(20, 10);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::black());
  cam->orthographic = true;
  cam->orthographicSize = 5;
  mesh("top right", "Quad", {10, 5, 0}, {10, 10, 1}, material("Unlit/Color", Color::green()));
  engine.step();
  engine::RenderTexture::setActive(rt);
  engine::Texture2D out(5, 4, engine::render::TextureFormat::RGB8, false);
  out.ReadPixels({15, 6, 5, 4}, 0, 0);
  engine::RenderTexture::setActive(nullptr);
  EXPECT_EQ(out.GetPixel(0, 0), Color::green());
  EXPECT_EQ(out.GetPixel(4, 3), Color::green());
  out.ReadPixels({0, 0, 2, 2}, 0, 0);  // now from the screen, cleared black
  EXPECT_EQ(out.GetPixel(0, 0), Color::black());
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Guards against a line renderer not facing the camera, ignoring its widths or colours, or its local space.
TEST_F(RenderPixels, LineRendererDrawsAFacingStrip) {
  auto* rt = target(40, 40);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;  // 10 pixels a unit
  auto* go = engine::GameObject::Create("line");
  auto* line = go->AddComponent<engine::LineRenderer>();
  line->setPositionCount(2);
  line->SetPosition(0, {-1.5f, 0, 0});
  line->SetPosition(1, {1.5f, 0, 0});
  line->startWidth = line->endWidth = 0.6f;  // 6 pixels
  line->startColor = line->endColor = Color::red();
  engine.step();
  auto px = readBack(rt);
  EXPECT_TRUE(near(at(px, 20, 20), {255, 0, 0, 255})) << str(at(px, 20, 20));
  EXPECT_TRUE(near(at(px, 20, 22), {255, 0, 0, 255}));
  EXPECT_TRUE(near(at(px, 20, 24), {0, 0, 255, 255})) << str(at(px, 20, 24));
  EXPECT_TRUE(near(at(px, 37, 20), {0, 0, 255, 255}));  // beyond the end point
  // Object space: the object's offset moves the strip.
  line->useWorldSpace = false;
  go->transform()->setPosition({0, 1, 0});
  engine.step();
  px = readBack(rt);
  EXPECT_TRUE(near(at(px, 20, 30), {255, 0, 0, 255})) << str(at(px, 20, 30));
  EXPECT_TRUE(near(at(px, 20, 20), {0, 0, 255, 255}));
  EXPECT_EQ(line->GetPosition(5), Vector3{});
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Guards against a sprite drawing the wrong part of its texture, ignoring flips or its tint.
TEST_F(RenderPixels, SpriteRendererDrawsItsRectTintedAndFlipped) {
  engine::Texture2D tex(8, 4, engine::render::TextureFormat::RGBA8, false);
  tex.setFilterMode(engine::render::FilterMode::Point);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) tex.SetPixel(x, y, x < 2 ? Color::red() : x < 4 ? Color::green() : Color::white());
  tex.Apply();
  engine::Sprite sprite(&tex, {0, 0, 4, 4}, {0.5f, 0.5f}, 1.0f);  // the red and green half, 4 x 4 units
  auto* rt = target(40, 40);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;
  auto* sr = engine::GameObject::Create("sprite")->AddComponent<engine::SpriteRenderer>();
  sr->setSprite(&sprite);
  struct Case {
    bool flip;
    Color tint;
    Rgba left, right;
  } cases[] = {
      {false, Color::white(), {255, 0, 0, 255}, {0, 255, 0, 255}},
      {true, Color::white(), {0, 255, 0, 255}, {255, 0, 0, 255}},
      {false, {0.5f, 0.5f, 0.5f, 1}, {128, 0, 0, 255}, {0, 128, 0, 255}},
  };
  for (const auto& c : cases) {
    sr->flipX = c.flip;
    sr->color = c.tint;
    engine.step();
    auto px = readBack(rt);
    EXPECT_TRUE(near(at(px, 10, 20), c.left)) << str(at(px, 10, 20));
    EXPECT_TRUE(near(at(px, 30, 20), c.right)) << str(at(px, 30, 20));
  }
}

// Guards sortingOrder being ignored: among transparent renderers a higher order lies on top
// whatever the distance; equal orders draw back to front.
TEST_F(RenderPixels, SortingOrderPutsTransparentRenderersOnTop) {
  engine::Texture2D tex(2, 2, engine::render::TextureFormat::RGBA8, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) tex.SetPixel(x, y, Color::white());
  tex.Apply();
  engine::Sprite sprite(&tex, {0, 0, 2, 2}, {0.5f, 0.5f}, 1.0f);
  auto* rt = target(20, 20);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;
  auto sprited = [&](const char* name, float z, Color c) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->setPosition({0, 0, z});
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    sr->setSprite(&sprite);
    sr->color = c;
    return sr;
  };
  auto* nearRed = sprited("near", 0, Color::red());
  auto* farGreen = sprited("far", 1, Color::green());
  struct Case {
    int nearOrder, farOrder;
    Rgba seen;
  } cases[] = {
      {0, 0, {255, 0, 0, 255}},  // back to front: the near one last
      {0, 1, {0, 255, 0, 255}},
      {2, 1, {255, 0, 0, 255}},
      {-1, 0, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    nearRed->sortingOrder = c.nearOrder;
    farGreen->sortingOrder = c.farOrder;
    engine.step();
    auto px = readBack(rt);
    EXPECT_TRUE(near(at(px, 10, 10), c.seen)) << c.nearOrder << " " << c.farOrder << ": " << str(at(px, 10, 10));
  }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Guards against lights not reaching the lit shader: directional and point colour times intensity, off when disabled.
TEST_F(RenderPixels, DirectionalAndPointLightsLightTheLitShader) {
  auto* rt = target(16, 16);
  mesh("wall", "Quad", {0, 0, 0}, {20, 20, 1}, material("Simple/Lit"));  // white, facing the camera
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 1;
  auto* sunGo = engine::GameObject::Create("sun");  // shines along +Z, onto the wall's face
  auto* sun = sunGo->AddComponent<engine::Light>();
  sun->color = Color::red();
  sun->intensity = 0.5f;
  auto* bulbGo = engine::GameObject::Create("bulb");
  bulbGo->transform()->setPosition({0, 0, -5});
  auto* bulb = bulbGo->AddComponent<engine::Light>();
  bulb->type = engine::LightType::Point;
  bulb->color = Color::green();
  bulb->intensity = 0.5f;
  bulb->range = 100;
  struct Case {
    bool sunOn, bulbOn;
    Rgba centre;
  } cases[] = {
      {false, false, {77, 77, 77, 255}},  // ambient 0.3
      {true, false, {204, 77, 77, 255}},  // + 0.5 red
      {false, true, {77, 192, 77, 255}},  // + 0.5 green x (1 - 5/100)^2
  };
  for (const auto& c : cases) {
    sun->setEnabled(c.sunOn);
    bulb->setEnabled(c.bulbOn);
    engine.step();
    EXPECT_TRUE(near(at(readBack(rt), 8, 8), c.centre, 4)) << str(at(readBack(rt), 8, 8));
  }
}

// Guards spot lights: lit inside their cone only, along the object's forward, as wide as
// spotAngle says.
TEST_F(RenderPixels, SpotLightsLightTheirConeOnly) {
  auto* rt = target(16, 16);
  mesh("wall", "Quad", {0, 0, 0}, {20, 20, 1}, material("Simple/Lit"));  // white, facing the camera
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 1;
  auto* go = engine::GameObject::Create("spot");
  go->transform()->setPosition({0, 0, -2});
  auto* spot = go->AddComponent<engine::Light>();
  spot->type = engine::LightType::Spot;
  spot->color = Color::green();
  spot->intensity = 0.5f;
  spot->range = 100;
  struct Case {
    float yaw, angle;
    int centre, side;  // green at the middle and at x = -0.875 of the wall
  } cases[] = {
      {0, 30, 199, 77},    // a narrow cone onto the wall: the middle only
      {0, 120, 199, 188},  // a wide one reaches the side too
      {180, 120, 77, 77},  // turned away
  };
  for (const auto& c : cases) {
    go->transform()->setRotation(engine::Quaternion::Euler(0, c.yaw, 0));
    spot->spotAngle = c.angle;
    engine.step();
    auto px = readBack(rt);
    EXPECT_NEAR(at(px, 8, 8).g, c.centre, 6) << c.yaw << " " << c.angle << ": " << str(at(px, 8, 8));
    EXPECT_NEAR(at(px, 1, 8).g, c.side, 6) << c.yaw << " " << c.angle << ": " << str(at(px, 1, 8));
    EXPECT_NEAR(at(px, 8, 8).r, 77, 4);
  }
}

// Guards against wrap and filter modes not reaching the device: one mesh sampled past u = 1.
TEST_F(RenderPixels, TextureWrapModesOnACustomMesh) {
  engine::Texture2D tex(2, 1, engine::render::TextureFormat::RGB8, false);
  tex.SetPixel(0, 0, Color::red());
  tex.SetPixel(1, 0, Color::green());
  tex.setFilterMode(engine::render::FilterMode::Point);
  tex.Apply();
  engine::Mesh strip("strip");
  strip.vertices = {{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0}};
  strip.uv = {{0, 0}, {0, 1}, {2, 1}, {2, 0}};
  ASSERT_TRUE(strip.SetTriangles({0, 1, 2, 0, 2, 3}, 0));
  EXPECT_FALSE(strip.SetTriangles({0, 1, 7}, 0));  // index past the vertices: refused
  auto* mat = material("Unlit/Texture");
  mat->SetTexture("_MainTex", &tex);
  auto* go = mesh("strip", "Quad", {0, 0, 0}, {1, 1, 1}, mat);
  go->GetComponent<engine::MeshFilter>()->setSharedMesh(&strip);
  auto* rt = target(40, 20);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 1;  // 4 x 2 units: the strip fills the target, u = x / 20
  struct Case {
    engine::render::WrapMode wrap;
    Rgba at35;
  } cases[] = {{engine::render::WrapMode::Repeat, {0, 255, 0, 255}},
               {engine::render::WrapMode::Clamp, {0, 255, 0, 255}}};
  for (const auto& c : cases) {
    tex.setWrapMode(c.wrap);
    engine.step();
    auto px = readBack(rt);
    EXPECT_TRUE(near(at(px, 2, 10), {255, 0, 0, 255})) << str(at(px, 2, 10));    // u = 0.125
    EXPECT_TRUE(near(at(px, 12, 10), {0, 255, 0, 255})) << str(at(px, 12, 10));  // u = 0.625
    EXPECT_TRUE(near(at(px, 35, 10), c.at35)) << str(at(px, 35, 10));            // u = 1.775
    // u = 1.275: the left texel again when repeating, the right one when clamped.
    Rgba want = c.wrap == engine::render::WrapMode::Repeat ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    EXPECT_TRUE(near(at(px, 25, 10), want)) << str(at(px, 25, 10));
  }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Draws its image through one material: a post effect of its own.
class OneMaterialEffect : public engine::Cloneable<OneMaterialEffect>, public engine::ImageEffect {
 public:
  engine::Material* material = nullptr;
  void OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) override {
    engine::render::RenderSystem::instance().blit(src, dst, material);
  }
};

// Guards against a camera's image effects running out of component order, or a disabled one still running.
TEST_F(RenderPixels, ImageEffectsRunInComponentOrder) {
  ASSERT_TRUE(engine::Shader::Add(
      "#shader Test/Plus\n#property _MainTex texture white\n#pass\n#ztest always\n#cull off\n"
      "#vertex\nout vec2 uv;\nvoid main() { uv = vm_UV; gl_Position = vm_ObjectToClip(vm_Vertex); }\n"
      "#fragment\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
      "void main() { vm_FragColor = texture(_MainTex, uv) + vec4(0.5, 0.0, 0.0, 0.0); }\n"));
  ASSERT_TRUE(engine::Shader::Add(
      "#shader Test/Times\n#property _MainTex texture white\n#pass\n#ztest always\n#cull off\n"
      "#vertex\nout vec2 uv;\nvoid main() { uv = vm_UV; gl_Position = vm_ObjectToClip(vm_Vertex); }\n"
      "#fragment\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
      "void main() { vm_FragColor = texture(_MainTex, uv) * 0.5; }\n"));
  auto* rt = target(8, 8);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::black());
  auto* plus = cam->gameObject()->AddComponent<OneMaterialEffect>();
  auto* times = cam->gameObject()->AddComponent<OneMaterialEffect>();
  plus->material = material("Test/Plus");
  times->material = material("Test/Times");
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {64, 0, 0, 255}, 2)) << str(at(readBack(rt), 4, 4));  // plus, then times
  times->setEnabled(false);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {128, 0, 0, 255}, 2)) << str(at(readBack(rt), 4, 4));
  EXPECT_EQ(engine::RenderTexture::active(), nullptr);
}

// Guards against sub-meshes not drawing with their own materials (the last one repeating past the list).
TEST_F(RenderPixels, SubMeshesDrawWithTheirMaterials) {
  engine::Mesh two("two");
  two.vertices = {{-2, -1, 0}, {-2, 1, 0}, {0, 1, 0}, {0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {2, 1, 0}, {2, -1, 0}};
  two.setSubMeshCount(3);
  ASSERT_TRUE(two.SetTriangles({0, 1, 2, 0, 2, 3}, 0));
  ASSERT_TRUE(two.SetTriangles({4, 5, 6, 4, 6, 7}, 1));
  EXPECT_EQ(two.triangleCount(), 4);
  EXPECT_EQ(two.bounds().size(), (Vector3{4, 2, 0}));
  auto* go = mesh("two", "Quad", {0, 0, 0}, {1, 1, 1}, nullptr);
  go->GetComponent<engine::MeshFilter>()->setSharedMesh(&two);
  auto* r = go->GetComponent<engine::MeshRenderer>();
  auto* rt = target(40, 20);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 1;
  struct Case {
    std::vector<engine::Material*> materials;
    Rgba left, right;
  } cases[] = {
      {{material("Unlit/Color", Color::red()), material("Unlit/Color", Color::green())},
       {255, 0, 0, 255},
       {0, 255, 0, 255}},
      {{material("Unlit/Color", Color::green())}, {0, 255, 0, 255}, {0, 255, 0, 255}},  // the last repeats
  };
  for (const auto& c : cases) {
    r->setSharedMaterials(c.materials);
    engine.step();
    auto px = readBack(rt);
    EXPECT_TRUE(near(at(px, 10, 10), c.left)) << str(at(px, 10, 10));
    EXPECT_TRUE(near(at(px, 30, 10), c.right)) << str(at(px, 30, 10));
    EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 3);  // sub-mesh 2 is empty
  }
}

// Guards against a property resolving in the wrong order: block, then material, then global, then the shader's default.
TEST_F(RenderPixels, PropertiesResolveBlockMaterialGlobalDefault) {
  auto* rt = target(8, 8);
  engine::Material plain(engine::Shader::Find("Unlit/Color"));  // _Color unset: the default is white
  auto* go = mesh("quad", "Quad", {0, 0, 0}, {50, 50, 1}, &plain);
  camera("cam", {0, 0, -10}, rt);
  const int color = engine::Shader::PropertyToID("_Color");
  auto* r = go->GetComponent<engine::MeshRenderer>();
  struct Case {
    bool global, material, block;
    Rgba want;
  } cases[] = {
      {false, false, false, {255, 255, 255, 255}},
      {true, false, false, {0, 0, 255, 255}},
      {true, true, false, {255, 0, 0, 255}},
      {true, true, true, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    engine::Shader::SetGlobalColor(color, c.global ? Color::blue() : Color::white());
    engine::Material fresh(engine::Shader::Find("Unlit/Color"));
    if (c.material) fresh.SetColor("_Color", Color::red());
    r->setSharedMaterial(&fresh);
    engine::MaterialPropertyBlock block;
    if (c.block) block.SetColor(color, Color::green());
    r->SetPropertyBlock(block);
    engine.step();
    EXPECT_TRUE(near(at(readBack(rt), 4, 4), c.want)) << str(at(readBack(rt), 4, 4));
  }
  engine::Shader::SetGlobalColor(color, Color::white());
  EXPECT_EQ(engine::Shader::GetGlobalVector(color), Color::white().toVector4());
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Renders its own camera from inside its image effect: must be refused, not recurse forever.
class SelfRenderingEffect : public engine::Cloneable<SelfRenderingEffect>, public engine::ImageEffect {
 public:
  void OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) override {
    GetComponent<engine::Camera>()->Render();
    engine::render::RenderSystem::instance().blit(src, dst);
  }
};

// Guards against a camera drawn from inside its own image effect recursing until the stack overflows.
TEST_F(RenderPixels, CameraRenderInsideItsOwnEffectIsRefused) {
  auto* rt = target(8, 8);
  auto* cam = camera("cam", {0, 0, -10}, rt, Color::green());
  cam->gameObject()->AddComponent<SelfRenderingEffect>();
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 4, 4), {0, 255, 0, 255}));
  EXPECT_THAT(errors, ::testing::Contains(::testing::HasSubstr("cannot render while it is rendering")));
}

}  // namespace
}  // namespace rendertest
