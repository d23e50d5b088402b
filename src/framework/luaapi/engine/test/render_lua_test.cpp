#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/render/RenderSystem.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using RenderLua = LuaExportTest;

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

}  // namespace
}  // namespace vastmoor::testing
