#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/RenderSystem.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "ui/Stage.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using RenderLua = LuaExportTest;

// Guards against objects a script makes vanishing with its locals: a material and a render texture held only by a
// renderer and a camera survive a full collection, and go once destroyed.
TEST_F(RenderLua, ScriptMadeObjectsLiveUntilDestroyed) {
  run(R"(
    local go = Engine.GameObject("quad")
    renderer = go:AddComponent(Engine.MeshRenderer)
    do
      local mat = Engine.Material(Engine.Shader.Find("Unlit/Color"))
      mat:SetColor("_Color", Engine.Color(1, 0, 0, 1))
      renderer.sharedMaterial = mat
      cam = Engine.GameObject("cam"):AddComponent(Engine.Camera)
      cam.targetTexture = Engine.RenderTexture(8, 8, 0)
    end
    collectgarbage()
    collectgarbage()
  )");
  engine.step();
  EXPECT_TRUE(eval<bool>(
      "return renderer.sharedMaterial ~= nil and renderer.sharedMaterial:GetColor('_Color') == Engine.Color(1, 0, 0, 1)"));
  EXPECT_TRUE(eval<bool>("return cam.targetTexture ~= nil and cam.targetTexture.width == 8"));
  run("Engine.Object.Destroy(renderer.sharedMaterial)");
  engine.step();
  EXPECT_TRUE(eval<bool>("return renderer.sharedMaterial == nil"));
}

// Guards against the render types not reaching Lua: a scripted scene drawn into a render texture and read back.
TEST_F(RenderLua, ScriptedSceneDrawsAndReadsBack) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
  run(R"(
    rt = Engine.RenderTexture(32, 32, 24)
    local camGo = Engine.GameObject("cam")
    cam = camGo:AddComponent(Engine.Camera)
    cam.transform.position = Engine.Vector3(0, 0, -10)
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.backgroundColor = Engine.Color(0, 0, 1, 1)
    cam.targetTexture = rt
    local go = Engine.GameObject("quad")
    go.transform.localScale = Engine.Vector3(3, 3, 1)
    go:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
    renderer = go:AddComponent(Engine.MeshRenderer)
    mat = Engine.Material(Engine.Shader.Find("Unlit/Color"))
    mat:SetColor("_Color", Engine.Color(1, 0, 0, 1))
    renderer.sharedMaterial = mat
    block = Engine.MaterialPropertyBlock()
    block:SetColor(Engine.Shader.PropertyToID("_Color"), Engine.Color(0, 1, 0, 1))
  )");
  engine.step();
  run(R"(
    Engine.RenderTexture.active = rt
    tex = Engine.Texture2D(32, 32, Engine.TextureFormat.RGB24, false)
    tex:ReadPixels(Engine.Rect(0, 0, 32, 32), 0, 0)
    tex:Apply()
    Engine.RenderTexture.active = nil
    renderer:SetPropertyBlock(block)
  )");
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return tex:GetPixel(16, 16) == Engine.Color(1, 0, 0, 1)", true},
      {"return tex:GetPixel(1, 1) == Engine.Color(0, 0, 1, 1)", true},
      {"return Engine.Graphics.drawCalls == 1 and Engine.Graphics.objects == 1 and renderer.isVisible", true},
      {"return mat:GetColor('_Color') == Engine.Color(1, 0, 0, 1) and renderer:HasPropertyBlock()", true},
      {"return Engine.Shader.Find('vemto/DeapthTextureShader').isSupported", true},
      {"return Engine.GL.GetGPUProjectionMatrix(cam.projectionMatrix, false) == cam.projectionMatrix", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  engine.step();
  run(R"(
    local t = Engine.RenderTexture.GetTemporary(32, 32)
    Engine.Graphics.Blit(rt, t)
    Engine.RenderTexture.active = t
    tex:ReadPixels(Engine.Rect(0, 0, 32, 32), 0, 0)
    Engine.RenderTexture.active = nil
    Engine.RenderTexture.ReleaseTemporary(t)
  )");
  EXPECT_TRUE(eval<bool>("return tex:GetPixel(16, 16) == Engine.Color(0, 1, 0, 1)"));
  EXPECT_THAT(errorOf("Engine.RenderTexture(0, 16)"), HasSubstr("RenderTexture: size 0 x 16 is outside"));
  EXPECT_THAT(errorOf("mat:SetFloat({}, 1)"), HasSubstr("a property is named by a string or an id"));
  EXPECT_TRUE(eval<bool>("return Engine.RenderTexture.GetTemporary(0, 0) == nil"));
  run(R"(
    line = Engine.GameObject("circle"):AddComponent(Engine.LineRenderer)
    line.positionCount = 3
    line:SetPosition(2, Engine.Vector3(1, 2, 3))
    line.startWidth = 0.1
  )");
  EXPECT_TRUE(
      eval<bool>("return line:GetPosition(2) == Engine.Vector3(1, 2, 3) and #line:GetPositions() == 3 "
                 "and math.abs(line.startWidth - 0.1) < 1e-6 and line.useWorldSpace"));
}

// Guards against the stage not being drawn over the frame for scripts: a scripted panel with a
// texture in a loader and a label reads back from the screen, and the UI counts reach Lua.
TEST_F(RenderLua, ScriptedPanelDrawsOverTheFrame) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
  ui::Stage::reset();
  run(R"(
    local img = Engine.Texture2D(2, 2, Engine.TextureFormat.RGBA32, false)
    for x = 0, 1 do for y = 0, 1 do img:SetPixel(x, y, Engine.Color(1, 0, 0, 1)) end end
    img:Apply()
    panel = UI.GGraph.New()
    panel:DrawRect(300, 100, 2, Engine.Color(1, 1, 1, 1), Engine.Color(0, 0, 0.5, 1))
    panel:SetXY(100, 50)
    UI.GRoot.inst:AddChild(panel)
    loader = UI.GLoader.New()
    loader.texture = img
    loader:SetSize(40, 40)
    loader:SetXY(110, 60)
    UI.GRoot.inst:AddChild(loader)
    label = UI.GTextField.New()
    label.text = "Hello"
    label.fontSize = 30
    label.color = Engine.Color(1, 1, 1, 1)
    label:SetSize(200, 40)
    label:SetXY(170, 60)
    UI.GRoot.inst:AddChild(label)
    keep = img  -- the loader holds a weak handle
  )");
  engine.step();
  // Screen rows run from the bottom: UI point (x, y) is pixel (x, 1079 - y).
  run(R"(
    Engine.RenderTexture.active = nil
    shot = Engine.Texture2D(300, 100, Engine.TextureFormat.RGBA32, false)
    shot:ReadPixels(Engine.Rect(100, 1080 - 150, 300, 100), 0, 0)
    shot:Apply()
    lit = 0
    for x = 70, 269 do for y = 10, 49 do
      local c = shot:GetPixel(x, 99 - y)
      if c.r > 0.5 and c.g > 0.5 then lit = lit + 1 end
    end end
  )");
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return shot:GetPixel(30, 99 - 30) == Engine.Color(1, 0, 0, 1)", true},  // the loader's image
      {"local c = shot:GetPixel(250, 99 - 80) return c.b > 0.4 and c.r < 0.1", true},  // the panel's fill
      {"return lit > 50", true},  // the label's glyphs
      {"return Engine.Graphics.uiGraphics == 3 and Engine.Graphics.uiObjects == 4", true},
      {"return loader.texture ~= nil and loader.texture.width == 2 and label.text == \"Hello\"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;
  // A value that is not a texture is refused with an error, not a crash.
  EXPECT_THAT(errorOf("loader.texture = 5"), HasSubstr("Texture"));
  ui::Stage::reset();
}

}  // namespace
}  // namespace vastmoor::testing
