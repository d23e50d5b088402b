// Pixel tests of bundle shaders, light maps, atlas sprites and particles, read back from render textures.
#include <gmock/gmock.h>

#include "engine/assets/BundleError.h"
#include "engine/assets/Texture2D.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/test/RenderTestSupport.h"

namespace rendertest {
namespace {

using engine::Color;
using engine::Vector3;
using RenderEffects = RenderTest;

std::unique_ptr<engine::Texture2D> texture(int w, int h, std::initializer_list<Color> pixels) {
  auto t = std::make_unique<engine::Texture2D>(w, h, engine::render::TextureFormat::RGBA8, false);
  t->setFilterMode(engine::render::FilterMode::Point);
  int i = 0;
  for (Color c : pixels) {
    t->SetPixel(i % w, i / w, c);
    ++i;
  }
  t->Apply();
  return t;
}

const char* kGreenShader = R"({
  "name": "Test/BundleGreen",
  "tags": {"RenderType": "Opaque"},
  "queue": 2000,
  "properties": {"_Tint": {"type": "color", "default": [0, 1, 0, 1]}},
  "cull": "off",
  "vertex": ["void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }"],
  "fragment": ["uniform vec4 _Tint;", "void main() { vm_FragColor = _Tint; }"]
})";

// Guards against a material naming a bundle's shader staying on the error shader after the shader loaded, or
// the shader's declared default not reaching its program.
TEST_F(RenderEffects, BundleShaderDrawsItsColourOnceLoaded) {
  auto* rt = target(32, 32);
  engine::Material mat("m", "Test/BundleGreen");
  mesh("quad", "Quad", {0, 0, 0}, {4, 4, 1}, &mat);
  camera("cam", {0, 0, -10}, rt);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 16, 16), {255, 0, 255, 255})) << str(at(readBack(rt), 16, 16));
  auto shader = engine::Shader::FromJson("Assets/Shaders/green.shader.json", kGreenShader, "b.ab: green");
  engine::Shader::Register(shader.get());
  EXPECT_EQ(engine::Shader::Find("Test/BundleGreen"), shader.get());
  EXPECT_EQ(shader->GetTag("RenderType"), "Opaque");
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 16, 16), {0, 255, 0, 255})) << str(at(readBack(rt), 16, 16));
  mat.SetColor("_Tint", Color{1, 1, 0, 1});
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 16, 16), {255, 255, 0, 255}));
  // Gone with its bundle: the name finds nothing again.
  shader.reset();
  EXPECT_FALSE(engine::Shader::Exists("Test/BundleGreen"));
}

// Guards against a bundle shader that does not compile failing silently, logging many lines, or drawing nothing
// instead of the error shader; and against malformed shader assets being accepted.
TEST_F(RenderEffects, BrokenBundleShaderSaysSoOnceAndDrawsTheErrorShader) {
  auto shader = engine::Shader::FromJson("Assets/Shaders/broken.shader.json", R"({
    "name": "Test/Broken",
    "passes": [{"vertex": "void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }",
                "fragment": "void main() { vm_FragColor = undefinedThing; }"}]})",
                                         "b.ab: broken");
  errors.clear();
  engine::Shader::Register(shader.get());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("Test/Broken"));
  EXPECT_THAT(errors[0], ::testing::HasSubstr("Assets/Shaders/broken.shader.json"));
  EXPECT_THAT(errors[0], ::testing::HasSubstr("does not build"));
  EXPECT_EQ(errors[0].find('\n'), std::string::npos);
  auto* rt = target(16, 16);
  engine::Material mat("m", "Test/Broken");
  mesh("quad", "Quad", {0, 0, 0}, {4, 4, 1}, &mat);
  camera("cam", {0, 0, -10}, rt);
  engine.step();
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), 8, 8), {255, 0, 255, 255})) << str(at(readBack(rt), 8, 8));
  EXPECT_EQ(errors.size(), 1u);

  const char* bad[] = {
      "[]",
      R"({"vertex": "x", "fragment": "y"})",
      R"({"name": "a"})",
      R"({"name": "a", "passes": []})",
      R"({"name": "a", "vertex": "x", "fragment": "y", "blend": "sometimes"})",
      R"({"name": "a", "vertex": "x", "fragment": 3})",
      R"({"name": "a", "vertex": "x", "fragment": "y", "properties": {"_C": {"type": "colour"}}})",
      R"({"name": "a", "vertex": "x", "fragment": "y", "properties": {"_C": {"type": "color", "default": [1]}}})",
      R"({"name": "a", "vertex": "x", "fragment": "y", "queue": "late"})",
  };
  for (const char* b : bad)
    EXPECT_THROW(engine::Shader::FromJson("Assets/x.shader.json", b, "b.ab: x"), engine::BundleError) << b;
}

// Guards against light maps not reaching the lit shader: a renderer with a light-map index must be darker where
// its map is dark, follow its scale-offset and prefer the mesh's second UV set.
TEST_F(RenderEffects, LightMappedQuadIsDarkerWhereTheMapIsDark) {
  auto* rt = target(64, 32);
  auto map = texture(2, 1, {Color{0.2f, 0.2f, 0.2f, 1}, Color::white()});
  engine::LightmapSettings::lightmaps() = {{map.get(), nullptr}};
  auto* lit = material("Simple/Lit");
  auto* quad = mesh("quad", "Quad", {0, 0, 0}, {8, 4, 1}, lit);
  auto* r = quad->GetComponent<engine::MeshRenderer>();
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;
  auto sample = [&](int x) {
    engine.step();
    return at(readBack(rt), x, 16);
  };
  Rgba plainLeft = sample(12), plainRight = sample(52);
  EXPECT_TRUE(near(plainLeft, plainRight)) << str(plainLeft) << str(plainRight);  // index -1: the lights
  r->lightmapIndex = 0;
  Rgba left = sample(12), right = sample(52);
  EXPECT_TRUE(near(left, {51, 51, 51, 255}, 4)) << str(left);
  EXPECT_TRUE(near(right, {255, 255, 255, 255}, 4)) << str(right);
  r->lightmapScaleOffset = {0.5f, 1, 0, 0};  // the whole quad reads the dark half
  EXPECT_TRUE(near(sample(52), {51, 51, 51, 255}, 4));
  r->lightmapScaleOffset = {1, 1, 0, 0};
  engine::Mesh withUv2(*engine::Mesh::builtin("Quad"));
  withUv2.uv2.assign(withUv2.vertices.size(), engine::Vector2{0.75f, 0.5f});
  withUv2.MarkChanged();
  quad->GetComponent<engine::MeshFilter>()->setSharedMesh(&withUv2);
  EXPECT_TRUE(near(sample(12), {255, 255, 255, 255}, 4));  // the second set: the bright texel everywhere
  r->lightmapIndex = 3;                                    // past the list: no light map
  EXPECT_TRUE(near(sample(12), plainLeft));
  quad->GetComponent<engine::MeshFilter>()->setSharedMesh(engine::Mesh::builtin("Quad"));
  engine::LightmapSettings::lightmaps().clear();
}

// Guards against atlas sprites drawing the whole texture instead of their rectangle, or atlases accepting bad input.
TEST_F(RenderEffects, AtlasSpriteShowsItsRectsTexels) {
  auto tex = texture(4, 2,
                     {Color::red(), Color::red(), Color::green(), Color::green(),  //
                      Color::red(), Color::red(), Color::green(), Color::green()});
  auto atlas = engine::SpriteAtlas::FromJson("Assets/UI/a.spriteatlas.json", R"({
    "texture": {"$asset": "Assets/UI/a.png"}, "pixelsPerUnit": 1,
    "sprites": [{"name": "red", "rect": [0, 0, 2, 2]}, {"name": "green", "rect": [2, 0, 2, 2], "pivot": [0, 0]}]})",
                                             "ui.ab: a");
  EXPECT_EQ(atlas->spriteCount(), 2);
  EXPECT_EQ(atlas->GetSprite("green"), nullptr);  // its texture is not loaded yet
  atlas->setTexture(tex.get());
  auto green = atlas->GetSprite("green");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->name(), "green(Clone)");
  EXPECT_NE(atlas->GetSprite("green"), green);  // a new sprite each time
  EXPECT_EQ(atlas->GetSprite("blue"), nullptr);
  EXPECT_EQ(atlas->GetSprites().size(), 2u);
  EXPECT_FALSE(atlas->Add({"far", engine::Rect{3, 0, 2, 2}, {}}));

  auto* rt = target(32, 32);
  auto* go = engine::GameObject::Create("sprite");
  go->transform()->setPosition({-1, -1, 0});  // pivot at the bottom left: the quad spans -1..1
  go->AddComponent<engine::SpriteRenderer>()->setSprite(green.get());
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;
  engine.step();
  auto px = readBack(rt);
  for (auto [x, y] : {std::pair{9, 9}, {16, 16}, {22, 22}})
    EXPECT_TRUE(near(at(px, x, y), {0, 255, 0, 255})) << x << "," << y << " " << str(at(px, x, y));
  EXPECT_TRUE(near(at(px, 4, 16), {0, 0, 255, 255}));

  const char* bad[] = {
      R"({"sprites": []})",
      R"({"texture": "a.png", "sprites": []})",
      R"({"texture": {"$asset": "a.png"}})",
      R"({"texture": {"$asset": "a.png"}, "sprites": [{"rect": [0, 0, 1, 1]}]})",
      R"({"texture": {"$asset": "a.png"}, "sprites": [{"name": "a", "rect": [0, 0, 0, 1]}]})",
      R"({"texture": {"$asset": "a.png"}, "sprites": [{"name": "a", "rect": [0, 0, 1]}]})",
      R"({"texture": {"$asset": "a.png"}, "sprites": [{"name": "a", "rect": [0, 0, 1, 1]},
          {"name": "a", "rect": [0, 0, 1, 1]}]})",
      R"({"texture": {"$asset": "a.png"}, "pixelsPerUnit": 0, "sprites": []})",
  };
  for (const char* b : bad) EXPECT_THROW(engine::SpriteAtlas::FromJson("x", b, "ui.ab: x"), engine::BundleError) << b;
}

// Guards against particles not drawing where emitted, drawing in more than one call per system, blending wrongly,
// or staying on screen after their lifetime.
TEST_F(RenderEffects, ParticlesAppearWhereEmittedAndVanishAfterTheirLifetime) {
  auto* rt = target(64, 64);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  auto* go = engine::GameObject::Create("sparks");
  go->transform()->setPosition({2, 0, 0});
  auto* ps = go->AddComponent<engine::ParticleSystem>();
  ps->playOnAwake = false;
  ps->shapeEnabled = false;
  ps->startSpeed = 0;
  ps->startSize = 1;
  ps->startLifetime = 0.5f;
  ps->startColor = Color::red();
  engine.step();
  ps->Emit(3);
  engine.step();
  Vector3 p = cam->WorldToScreenPoint({2, 0, 0});
  auto px = readBack(rt);
  EXPECT_TRUE(near(at(px, int(p.x), int(p.y)), {255, 0, 0, 255})) << str(at(px, int(p.x), int(p.y)));
  EXPECT_TRUE(near(at(px, 32, 32), {0, 0, 255, 255}));
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 1);
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().triangles, 6);

  engine::Material additive(engine::Shader::Find("Particles/Additive"));
  ps->setSharedMaterial(&additive);
  engine.step();
  EXPECT_TRUE(near(at(readBack(rt), int(p.x), int(p.y)), {255, 0, 255, 255}));  // red added to blue

  for (int i = 0; i < 16; ++i) engine.step();
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(near(at(readBack(rt), int(p.x), int(p.y)), {0, 0, 255, 255}));
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 0);
}

// Guards against the draw statistics missing the objects made during a frame (the diagnostics panel's
// "created this frame"), or counting them again in later frames.
TEST_F(RenderEffects, DrawStatisticsCountObjectsCreatedThisFrame) {
  camera("cam", {0, 0, -10}, target(8, 8));
  engine.step();
  engine.step();
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().created, 0);
  std::vector<std::unique_ptr<engine::Material>> made;
  for (int i = 0; i < 5; ++i) made.push_back(std::make_unique<engine::Material>("m" + std::to_string(i)));
  engine::GameObject::Create("one more");
  engine.step();
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().created, 7);  // the object and its transform
  engine.step();
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().created, 0);
}

}  // namespace
}  // namespace rendertest
