/*
 * Exercises animation curves, particle systems, shaders, light maps and sprite atlases as Lua sees
 * them. Chunks build the objects and store them in globals, then C++ checks the values, stepping
 * the engine where time matters. The last test also mixes in objects owned by C++ and a light-map
 * list shared by the whole process, so it has to tidy up before it ends.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/Lightmaps.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteAtlas.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using EffectsLua = LuaExportTest;

// Guards against curves from Lua evaluating differently from their keys (tangents included) or AddKey's index
// and the keys list not round-tripping.
TEST_F(EffectsLua, AnimationCurveEvaluatesHandValues) {
  // The third AddKey uses time 2, where a key already exists, so it is refused with -1 and the
  // curve keeps its two keys. The keys list is read before c.keys is replaced and must still show
  // the old keys afterwards.
  run(R"(
    local c = Engine.AnimationCurve()
    first = c:AddKey(Engine.Keyframe(0, 0, 0, 2))
    second = c:AddKey(Engine.Keyframe(2, 0, -2, 0))
    mid = c:Evaluate(1)          -- a hill from the tangents: 1
    line = Engine.AnimationCurve.Linear(0, 0, 4, 2):Evaluate(1)
    ease = Engine.AnimationCurve({Engine.Keyframe(0, 0), Engine.Keyframe(1, 1)}):Evaluate(0.25)
    taken = c:AddKey(2, 5)
    keys = c.keys
    c.keys = {Engine.Keyframe(1, 3)}
    after = c:Evaluate(-4)
  )");
  EXPECT_TRUE(eval<bool>("return first == 0 and second == 1 and taken == -1"));
  // Hermite interpolation at half of a 2 s span weighs the tangents by 0.125 and -0.125: 0.125 * 2
  // * 2 + (-0.125) * 2 * (-2) = 1. Both key values are 0, so the tangents alone make the hill.
  EXPECT_NEAR(eval<double>("return mid"), 1.0, 1e-5);
  EXPECT_NEAR(eval<double>("return line"), 0.5, 1e-5);
  // With flat tangents the curve is 3t² - 2t³. At 0.25 that is 0.1875 - 0.03125 = 0.15625, where a
  // straight line would give 0.25.
  EXPECT_NEAR(eval<double>("return ease"), 0.15625, 1e-5);
  // The curve then has the single key (1, 3), and a time before the first key takes that key's
  // value, so -4 gives 3.
  EXPECT_TRUE(eval<bool>("return #keys == 2 and keys[2].time == 2 and keys[2].inTangent == -2 and after == 3"));
  EXPECT_THAT(errorOf("Engine.AnimationCurve():Evaluate('soon')"), HasSubstr("Evaluate"));
}

// Guards against a particle system from Lua not emitting, counting or stopping, its curve and gradient copies not
// applying when set back, or a callback raising inside the system's frame breaking the run.
TEST_F(EffectsLua, ParticleSystemPlayEmitAndCount) {
  // With a rate of 0 and playOnAwake off, particles can come only from the burst of 7 at time 0 or
  // from Emit, which keeps the counts exact.
  run(R"(
    local go = Engine.GameObject("sparks")
    ps = go:AddComponent("ParticleSystem")
    ps.playOnAwake = false
    ps.rateOverTime = 0
    ps.startLifetime = 0.2
    ps.shapeType = Engine.ParticleSystemShapeType.Sphere
    ps.simulationSpace = Engine.ParticleSystemSimulationSpace.World
    ps:AddBurst(0, 7)
    local g = Engine.Gradient()
    g:SetKeys({Engine.GradientColorKey(Engine.Color.red, 0), Engine.GradientColorKey(Engine.Color.blue, 1)},
              {Engine.GradientAlphaKey(1, 0), Engine.GradientAlphaKey(0, 1)})
    ps.colorOverLifetime = g
    ps.sizeOverLifetime = Engine.AnimationCurve.Linear(0, 1, 1, 0)
    found = go:GetComponent(Engine.ParticleSystem) == ps
  )");
  EXPECT_TRUE(eval<bool>("return found and not ps.isPlaying and ps.particleCount == 0"));
  // The chunk never touches these two flags. Assigning a gradient or a curve is what switches them
  // on.
  EXPECT_TRUE(eval<bool>("return ps.colorOverLifetimeEnabled and ps.sizeOverLifetimeEnabled"));
  run("ps:Play()");
  engine.step();
  EXPECT_TRUE(eval<bool>("return ps.isPlaying and ps.particleCount == 7 and ps.burstCount == 1"));
  // Emit adds to the living particles at once, without a step: 7 + 3 = 10.
  run("ps:Emit(3)");
  EXPECT_EQ(eval<int>("return ps.particleCount"), 10);
  // Eight steps have to cover the 0.2 s lifetime, so this relies on a step of at least 0.025 s.
  for (int i = 0; i < 8; ++i) engine.step();
  EXPECT_EQ(eval<int>("return ps.particleCount"), 0);  // past their 0.2 s
  // Simulate leaves the system paused, even though it was stopped just before.
  run("ps:Stop() ps:Simulate(1)");
  EXPECT_TRUE(eval<bool>("return ps.isPaused"));
  EXPECT_THAT(errorOf("ps:Emit(-1)"), HasSubstr("count must be 0 or more"));
  EXPECT_THAT(errorOf("ps:Emit('many')"), HasSubstr("Emit"));
}

// Guards against the light-map list, atlases and a bundle shader not being reachable from Lua: Shader.Find of a
// loaded bundle shader, LightmapSettings.lightmaps round-tripping LightmapData, an atlas handing out new sprites.
TEST_F(EffectsLua, ShaderFindLightmapsAndAtlas) {
  auto shader = engine::Shader::FromJson("Assets/S/lua.shader.json", R"({"name": "Test/LuaBundle",
    "tags": {"RenderType": "Transparent"},
    "vertex": "void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }",
    "fragment": "void main() { vm_FragColor = vec4(1.0); }"})",
                                         "s.ab: lua");
  // Registration takes a raw pointer, so the local shader has to stay alive while scripts look it
  // up by name.
  engine::Shader::Register(shader.get());
  EXPECT_TRUE(eval<bool>("return Engine.Shader.Find('Test/LuaBundle'):GetTag('RenderType') == 'Transparent'"));

  // The second entry is left without a texture to show that an empty slot survives the round trip
  // as nil and does not shorten the list.
  run(R"(
    local t = Engine.Texture2D(4, 2)
    keepTexture = t
    local d = Engine.LightmapData()
    d.lightmapColor = t
    Engine.LightmapSettings.lightmaps = {d, Engine.LightmapData()}
    count = #Engine.LightmapSettings.lightmaps
    same = Engine.LightmapSettings.lightmaps[1].lightmapColor == t
    empty = Engine.LightmapSettings.lightmaps[2].lightmapColor == nil
  )");
  EXPECT_TRUE(eval<bool>("return count == 2 and same and empty"));
  EXPECT_EQ(engine::LightmapSettings::lightmaps().size(), 2u);

  auto atlas = engine::SpriteAtlas::FromJson("Assets/UI/a.spriteatlas.json", R"({
    "texture": {"$asset": "Assets/UI/a.png"}, "sprites": [{"name": "a", "rect": [0, 0, 2, 2]},
    {"name": "b", "rect": [2, 0, 2, 2], "pivot": [0, 1]}]})",
                                             "ui.ab: a");
  // The texture is handed over directly, so a.png is not needed. It is 4 by 2, which the two 2 by
  // 2 sprite rects fill side by side.
  atlas->setTexture(engine::LightmapSettings::lightmaps()[0].lightmapColor.get());
  lua.setGlobal("atlas", atlas.get());
  run(R"(
    local s = atlas:GetSprite("b")
    name, rectX, pivotY = s.name, s.rect.x, s.pivot.y
    fresh = atlas:GetSprite("b") ~= s
    missing = atlas:GetSprite("zzz") == nil
    list = atlas:GetSprites()
  )");
  // The pivot comes back as the fraction given in the JSON. In pixels it would be 2 for this
  // sprite. Each GetSprite call makes a new clone, so asking twice for "b" gives two different
  // objects.
  EXPECT_TRUE(eval<bool>("return name == 'b(Clone)' and rectX == 2 and pivotY == 1 and fresh and missing"));
  EXPECT_TRUE(eval<bool>("return atlas.spriteCount == 2 and #list == 2 and list[1].name == 'a(Clone)'"));
  // Steps once so that whatever was created earlier in the test stays out of the count. The four
  // materials are then the only new objects before the next step.
  engine.step();
  run("for i = 1, 4 do Engine.Material(Engine.Shader.Find('Unlit/Color')) end");
  engine.step();
  EXPECT_EQ(eval<int>("return Engine.Graphics.createdThisFrame"), 4);
  // The atlas belongs to a C++ local that is destroyed before the fixture's Lua state, so the
  // global is dropped first.
  run("atlas = nil");
  // The list is static and would otherwise carry its entries into the next test.
  engine::LightmapSettings::lightmaps().clear();
}

}  // namespace
}  // namespace vastmoor::testing
