/*
 * Renders small scenes into a render texture and reads pixels back to prove that Lua settings and
 * effects reach the picture. Both tests need an offscreen OpenGL device and skip without one. A
 * setup script builds camera, objects and a sampling function, and each change is followed by
 * engine.step() before sampling, because the texture only shows the new state once a frame is
 * drawn. One test compares quality levels and ambient light, the other a chain of Lua image
 * effects.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/RenderSystem.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using QualityLua = LuaExportTest;
using ImageEffectLua = LuaExportTest;

// Guards against a quality level that only holds numbers: the level's point-light count, texture
// limit and the ambient light must change the pixels drawn.
TEST_F(QualityLua, LevelsChangeWhatIsDrawn) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
  // The lit quad fills the left of the picture and the checker the right. Function sample returns
  // the red value of one pixel on the lit quad and the gap between the brightest and darkest of
  // columns 20 to 27 on the checker. Point filtering keeps the squares sharp, so that gap is near
  // 1 at full size and near 0 once they are averaged. The active target is reset after each read.
  run(R"(
    rt = Engine.RenderTexture(32, 32, 24)
    local cam = Engine.GameObject("cam"):AddComponent(Engine.Camera)
    cam.transform.position = Engine.Vector3(0, 0, -10)
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.backgroundColor = Engine.Color(0, 0, 0, 1)
    cam.targetTexture = rt
    -- a lit quad facing the camera, lit by one point light only
    local lit = Engine.GameObject("lit")
    lit.transform.position = Engine.Vector3(-2.5, 0, 0)
    lit.transform.localScale = Engine.Vector3(4, 8, 1)
    lit:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
    local litMat = Engine.Material(Engine.Shader.Find("Simple/Lit"))
    lit:AddComponent(Engine.MeshRenderer).sharedMaterial = litMat
    local lamp = Engine.GameObject("lamp"):AddComponent(Engine.Light)
    lamp.type = Engine.LightType.Point
    lamp.range = 10
    lamp.intensity = 1
    lamp.color = Engine.Color(1, 1, 1, 1)
    lamp.transform.position = Engine.Vector3(-2.5, 0, -2)
    -- a mipmapped 4x4 checker drawn magnified: its full level shows the squares, its half-size
    -- level is their grey average
    local tex = Engine.Texture2D(4, 4, Engine.TextureFormat.RGBA32, true)
    for y = 0, 3 do for x = 0, 3 do
      local v = (x + y) % 2
      tex:SetPixel(x, y, Engine.Color(v, v, v, 1))
    end end
    tex.filterMode = Engine.FilterMode.Point
    tex:Apply(true)
    local checker = Engine.GameObject("checker")
    checker.transform.position = Engine.Vector3(2.5, 0, 0)
    checker.transform.localScale = Engine.Vector3(4, 8, 1)
    checker:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
    local unlit = Engine.Material(Engine.Shader.Find("Unlit/Texture"))
    unlit:SetTexture("_MainTex", tex)
    checker:AddComponent(Engine.MeshRenderer).sharedMaterial = unlit
    function sample()
      Engine.RenderTexture.active = rt
      local t = Engine.Texture2D(32, 32, Engine.TextureFormat.RGB24, false)
      t:ReadPixels(Engine.Rect(0, 0, 32, 32), 0, 0)
      Engine.RenderTexture.active = nil
      local litV = t:GetPixel(8, 16).r
      local lo, hi = 1, 0
      for x = 20, 27 do local v = t:GetPixel(x, 16).r; lo = math.min(lo, v); hi = math.max(hi, v) end
      return litV, hi - lo
    end
  )");
  // Drawn at the starting level, which is expected to be Ultra; this is the reference for the
  // later samples.
  engine.step();
  run("ultraLit, ultraSpread = sample()");
  run("Engine.QualitySettings.SetQualityLevel(0)");
  // The new level shows in the texture only after another frame; sampling before it would read the
  // Ultra picture again.
  engine.step();
  run("lowLit, lowSpread = sample()");
  // Goes back to level 5 so that the ambient light is the only difference from the first sample.
  run("Engine.QualitySettings.SetQualityLevel(5); Engine.RenderSettings.ambientLight = Engine.Color(0, 0, 0, 1)");
  engine.step();
  // Keeps only the first result, the lit pixel; the checker's spread is dropped.
  run("darkLit = sample()");
  EXPECT_EQ(eval<std::string>("return table.concat(Engine.QualitySettings.names, ',')"),
            "Very Low,Low,Medium,High,Very High,Ultra");
  // Holds because the script above returned to level 5; at level 0 both values would differ.
  EXPECT_TRUE(eval<bool>("return Engine.QualitySettings.GetQualityLevel() == 5 and Engine.QualitySettings.pixelLightCount == 4"));
  // Ultra: the lamp adds to the ambient 0.3; Very Low: no point lights, only the ambient.
  EXPECT_TRUE(eval<bool>("return ultraLit > lowLit + 0.2 and math.abs(lowLit - 0.3) < 0.03"))
      << eval<std::string>("return ultraLit .. ' ' .. lowLit");
  // Full-size checker texels alternate; at half size (limit 1) each texel is a 2x2 average: grey.
  EXPECT_TRUE(eval<bool>("return ultraSpread > 0.9 and lowSpread < 0.1"))
      << eval<std::string>("return ultraSpread .. ' ' .. lowSpread");
  // Taking away the ambient 0.3 while the lamp stays should darken the pixel by about 0.3; the
  // bound of 0.25 leaves a little slack.
  EXPECT_TRUE(eval<bool>("return darkLit < ultraLit - 0.25")) << eval<std::string>("return darkLit");
  // Six levels are numbered from 0, so 6 is the first index past the end.
  EXPECT_THAT(errorOf("Engine.QualitySettings.SetQualityLevel(6)"), HasSubstr("level 6 is not 0 to 5"));
  run("Engine.QualitySettings.pixelLightCount = 9");
  // The count still reads 4, the value of the current level, after a script wrote 9 to it.
  EXPECT_EQ(eval<int>("return Engine.QualitySettings.pixelLightCount"), 4);
}

// Guards against a post effect written in Lua not running in its place in the chain, or a raising
// one blacking out the picture.
TEST_F(ImageEffectLua, RunInComponentOrderAndPassThroughOnError) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
  // The camera clears to white with nothing else in view, so the colour at the centre depends on
  // the effects alone. Each callback appends to order before doing its work, so the second one is
  // recorded although it raises.
  run(R"(
    rt = Engine.RenderTexture(8, 8, 24)
    local go = Engine.GameObject("cam")
    local cam = go:AddComponent(Engine.Camera)
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.backgroundColor = Engine.Color(1, 1, 1, 1)
    cam.targetTexture = rt
    order = {}
    local tint = Engine.Material(Engine.Shader.Find("Sprites/Default"))
    tint:SetColor("_Color", Engine.Color(0, 0, 1, 1))
    first = go:AddComponent(Engine.LuaImageEffect)
    first.onRenderImage = function(src, dst)
      order[#order + 1] = "first " .. src.width
      Engine.Graphics.Blit(src, dst, tint)
    end
    second = go:AddComponent(Engine.LuaImageEffect)
    second.onRenderImage = function(src, dst)
      order[#order + 1] = "second " .. tostring(dst == rt)
      error("effect boom")
    end
    function centre()
      Engine.RenderTexture.active = rt
      local t = Engine.Texture2D(8, 8, Engine.TextureFormat.RGB24, false)
      t:ReadPixels(Engine.Rect(0, 0, 8, 8), 0, 0)
      Engine.RenderTexture.active = nil
      return t:GetPixel(4, 4)
    end
  )");
  engine.step();
  // The entries show one call each, in the order the components were added. The source is as wide
  // as the target, 8, and the last effect in the chain is given the camera's own texture as its
  // destination.
  EXPECT_EQ(eval<std::string>("return table.concat(order, ', ')"), "first 8, second true");
  // The first tints white to blue; the raising second one passes that image through.
  EXPECT_TRUE(eval<bool>("return centre() == Engine.Color(0, 0, 1, 1)")) << eval<std::string>("return tostring(centre())");
  // Covers two ways of taking an effect out: disabling the component, and clearing the callback of
  // one that stays enabled.
  run("first.enabled = false; second.onRenderImage = nil");
  engine.step();
  // White is the untouched background, so neither the blue tint nor an empty image may remain.
  EXPECT_TRUE(eval<bool>("return centre() == Engine.Color(1, 1, 1, 1)"));
}

}  // namespace
}  // namespace vastmoor::testing
