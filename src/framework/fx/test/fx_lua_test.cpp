/*
 * Sets up the effect components by their Lua names and checks the outcome with Lua expressions
 * evaluated from C++. Objects that later checks need are left in Lua globals, since a chunk's
 * locals are gone when it ends. Callbacks tied to rendering show their effect after engine.step(),
 * not after the call that requested them. Handlers that raise on purpose leave their message in
 * luaErrors, where it is counted.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/fx/test/FxFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class FxLua : public FxTest {
 protected:
  // Counts entries containing the text, not occurrences. Expecting exactly 1 catches both a
  // swallowed error and a repeated one.
  int errorsMentioning(const std::string& part) const {
    int n = 0;
    for (const auto& e : luaErrors) n += e.find(part) != std::string::npos;
    return n;
  }
};

// Guards against the blur's Lua surface (BlurData, BlurType, EnableBlurRender with nil data, the snapshot callback)
// not reaching the component, or a raising callback leaving the component on.
TEST_F(FxLua, BlurSnapshotFromLua) {
  // The handler records the size and releases the texture before it raises, so the size check
  // still has its data. The global keep holds the render target reachable for Lua's collector once
  // the local rt is gone.
  run(R"(
    local rt = Engine.RenderTexture(64, 32, 24)
    keep = rt
    local go = Engine.GameObject("cam")
    go.transform.position = Engine.Vector3(0, 0, -10)
    local cam = go:AddComponent("Camera")
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.backgroundColor = Engine.Color(1, 0, 0, 1)
    cam.targetTexture = rt
    blur = go:AddComponent(ScreenBlurEffect)
    blur.blur_mat = Engine.Material(Engine.Shader.Find("Hidden/Blur"))
    blur.enabled = false
    sizes = {}
    blur:EnableBlurRender(BlurType.ScreenShot, nil, function(t)
      sizes[#sizes + 1] = t.width .. "x" .. t.height
      Engine.RenderTexture.ReleaseTemporary(t)
      error("snapshot handler failed")
    end)
  )");
  EXPECT_TRUE(eval<bool>("return blur.enabled and blur.render_blur_screenShot and blur.blur_down_sample == 4"));
  // With a 64x32 target and down-sample 4 the snapshot is 64/4 by 32/4, hence '16x8'.
  engine.step();
  EXPECT_TRUE(eval<bool>("return #sizes == 1 and sizes[1] == '16x8'"));
  EXPECT_TRUE(eval<bool>("return not blur.enabled and not blur.render_blur_screenShot"));
  EXPECT_EQ(errorsMentioning("snapshot handler failed"), 1);
  // 1 - 1 passes a computed number in place of a BlurType name; the check below expects 0 to
  // select the continuous blur.
  run(R"(
    local d = BlurData()
    d.blur_size, d.blur_iteration, d.blur_down_sample, d.blur_spread = 2, 1, 0, 0.5
    blur:EnableBlurRender(1 - 1, d, nil)
  )");
  EXPECT_TRUE(eval<bool>("return blur.render_blur_effect and blur.blur_iteration == 1 and blur.blur_down_sample == 0"));
  engine.step();  // down-sample 0 counts as 1
  EXPECT_TRUE(eval<bool>("blur:DisabledBlurRender() return not blur.enabled and not blur.render_blur_effect"));
  EXPECT_THAT(errorOf("blur:EnableBlurRender('x', nil, nil)"), HasSubstr("EnableBlurRender"));
}

// Guards against the post chain, the light-map data, the scaler, the bottle and the delayed destroy not being
// reachable by name from Lua with their fields and operations.
TEST_F(FxLua, EffectComponentsFromLua) {
  run(R"(
    local go = Engine.GameObject("post")
    post = go:AddComponent("GamePostEffect")
    local m1 = Engine.Material(Engine.Shader.Find("Unlit/Color"))
    post:AddMat("one", m1)
    post:AddMat("one", Engine.Material(Engine.Shader.Find("Unlit/Color")))
    post:AddMat("two", m1)
    post:RemoveMat("one")
    chain = post.postEffDatas
    parent = Engine.GameObject("parent")
    parent.transform.localScale = Engine.Vector3(2, 2, 2)
    local fx = Engine.GameObject("fx")
    fx.transform:SetParent(parent.transform, false)
    scaler = fx:AddComponent("EffectScaler")
    scaler:IgnoreParent(true)
    scaler:SetScale(1)
    delayed = Engine.GameObject("delayed"):AddComponent("AutoDelayDestroy")
    delayed.isDestory = false
    delayed.time = 0
    tmpl = Engine.GameObject("tmpl"):AddComponent("TemplateLightmapData")
    local info = RendererInfo()
    info.lightmapIndex = 3
    tmpl.m_RendererInfo = {info}
  )");
  // 'one' is added twice but removed once, so a duplicate entry left behind by AddMat could show
  // up here as a longer chain.
  EXPECT_TRUE(eval<bool>("return #chain == 1 and chain[1].name == 'two'"));
  // Under a parent scaled by 2, a world scale of 1 needs a local scale of 1 / 2 = 0.5; the next
  // check multiplies back, 0.5 * 2 = 1.
  EXPECT_TRUE(eval<bool>("return scaler.gameObject.transform.localScale.x == 0.5 and scaler._ignoreParent"));
  EXPECT_TRUE(eval<bool>("return math.abs(scaler.gameObject.transform.lossyScale.x - 1) < 1e-6"));
  EXPECT_TRUE(eval<bool>("return #tmpl.m_RendererInfo == 1 and tmpl.m_RendererInfo[1].lightmapIndex == 3"));
  run("tmpl:RefreshSceneObj() tmpl:SetLightMapSetting() tmpl:SetSceneStatic(true)");  // a record without renderer
  run("delayed.enabled = false delayed.enabled = true");
  engine.step();
  // With isDestory false the object is expected to be deactivated rather than destroyed, so its
  // activeSelf can still be read.
  EXPECT_TRUE(eval<bool>("return not delayed.gameObject.activeSelf"));
}

// Guards against StartRender's handler not receiving a texture Lua owns, DrawCircle's statics not answering, or a
// raising handler stopping the capture.
TEST_F(FxLua, CameraRenderComponentsFromLua) {
  // The handler stores t before raising on the second shot, so that shot still counts and four
  // steps can give four entries.
  run(R"(
    local go = Engine.GameObject("capture")
    go.transform.position = Engine.Vector3(0, 0, -10)
    local cam = go:AddComponent("Camera")
    cam.clearFlags = Engine.CameraClearFlags.SolidColor
    cam.backgroundColor = Engine.Color(0, 1, 0, 1)
    cap = go:AddComponent("CameraRenderTo")
    shots = {}
    cap:StartRender(0, 0, 20, 10, 0, function(t)
      shots[#shots + 1] = t
      if #shots == 2 then error("capture handler failed") end
    end)
    circle = Engine.GameObject("circle")
    DrawCircle.ToDrawCircle(circle.transform, Engine.Vector3(1, 2, 3), 1)
    line = DrawCircle.GetLineRenderer(circle.transform)
  )");
  EXPECT_TRUE(eval<bool>("return cap.rt.width == 1920 and cap.mCamera.targetTexture == cap.rt"));
  for (int i = 0; i < 4; ++i) engine.step();
  // Started between frames: the first capture comes at the next frame's task step, before that frame draws.
  EXPECT_TRUE(eval<bool>("return #shots == 4 and shots[4].width == 20 and shots[4].height == 10"));
  // Reads the fourth shot because the first is taken before that frame draws; green is the
  // camera's clear colour.
  EXPECT_TRUE(eval<bool>("local c = shots[4]:GetPixel(5, 5) return c.g > 0.9 and c.r < 0.1"));
  EXPECT_EQ(errorsMentioning("capture handler failed"), 1);
  run("cap:StopRender()");
  engine.step();
  EXPECT_TRUE(eval<bool>("return #shots == 4 and not cap.gameObject.activeSelf"));
  // Index 25 of 101 points is a quarter turn over 100 segments: around centre (1, 2, 3) with
  // radius 1 that gives x = 1 + 1 = 2 and z = 3.
  EXPECT_TRUE(eval<bool>(R"(
    local p = line:GetPosition(25)
    return line.positionCount == 101 and math.abs(p.x - 2) < 1e-5 and math.abs(p.z - 3) < 1e-5 and line.startWidth > 0.09
  )"));
  EXPECT_TRUE(eval<bool>("return DepthTextureCamera.SetLightMatrix ~= nil"));
  run("DepthTextureCamera.SetLightMatrix(cap.mCamera, 'test_LightMatrix')");
  EXPECT_TRUE(eval<bool>("return Engine.Shader.GetGlobalMatrix('test_LightMatrix') ~= Engine.Matrix4x4.identity"));
}

}  // namespace
}  // namespace vastmoor::testing
