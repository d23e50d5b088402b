#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Quaternion.h"
#include "framework/camera/CameraRenderComponents.h"
#include "framework/fx/ScreenBlurEffect.h"
#include "framework/fx/test/FxFixture.h"

namespace vastmoor::testing {
namespace {

using engine::Color;
using engine::Vector3;
using rendertest::at;
using rendertest::near;
using rendertest::readBack;

// Runs a call in its first Update, as scripts start captures during a frame.
class CallInUpdate : public engine::Cloneable<CallInUpdate> {
 public:
  std::function<void()> call;
  void Update() override {
    if (call) std::exchange(call, nullptr)();
  }
};

class CameraRender : public FxTest {
 protected:
  void inFrame(std::function<void()> fn) {
    engine::GameObject::Create("caller")->AddComponent<CallInUpdate>()->call = std::move(fn);
    engine.step();
  }
  // An orthographic camera over the screen, one world unit a pixel, centred on the origin,
  // with a red 100 x 50 quad whose lower-left corner is the pixel (860, 490).
  CameraRenderTo* capturingCamera() {
    mesh("quad", "Quad", {-50, -25, 0}, {100, 50, 1}, material("Unlit/Color", Color::red()));
    auto* go = engine::GameObject::Create("capture");
    go->transform()->setPosition({0, 0, -10});
    auto* cam = go->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 540;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = Color::blue();
    return go->AddComponent<CameraRenderTo>();
  }
};

// Guards against the capture rectangle not being centred on the screen plus the offsets.
TEST(CameraRenderRect, CentredRectangle) {
  engine::Application::reset();
  struct Case {
    float cx, cy, w, h;
    engine::Rect want;
  } cases[] = {
      {0, 0, 200, 100, {860, 490, 200, 100}},
      {10, -20, 200, 100, {870, 470, 200, 100}},
      {0, 0, 1920, 1080, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraRenderTo::CaptureRect(c.cx, c.cy, c.w, c.h), c.want);
}

// Guards against StartRender(0, 0, 200, 100, -1) reading another rectangle than (860, 490, 200, 100), delivering more
// than one texture, or leaving the object on.
TEST_F(CameraRender, OneCaptureOfTheCentredRect) {
  auto* cap = capturingCamera();
  ASSERT_NE(cap->rt.get(), nullptr);
  EXPECT_EQ(cap->rt->width(), 1920);
  EXPECT_EQ(cap->rt->height(), 1080);
  EXPECT_EQ(cap->mCamera->targetTexture(), cap->rt.get());
  EXPECT_FALSE(cap->gameObject()->activeSelf());
  std::vector<std::unique_ptr<engine::Texture2D>> got;
  inFrame([&] {
    cap->StartRender(0, 0, 200, 100, -1, [&](std::unique_ptr<engine::Texture2D> t) { got.push_back(std::move(t)); });
  });
  EXPECT_TRUE(cap->gameObject()->activeSelf());
  for (int i = 0; i < 5; ++i) engine.step();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(cap->gameObject()->activeSelf());
  const auto& t = *got[0];
  EXPECT_EQ(t.width(), 200);
  EXPECT_EQ(t.height(), 100);
  EXPECT_EQ(t.format(), engine::render::TextureFormat::RGB8);
  EXPECT_FALSE(t.mipmaps());
  struct Probe {
    int x, y;
    bool red;
  } probes[] = {{0, 0, true}, {99, 49, true}, {100, 0, false}, {0, 50, false}, {199, 99, false}, {50, 25, true}};
  for (const auto& p : probes) {
    Color c = t.GetPixel(p.x, p.y);
    EXPECT_EQ(c.r > 0.9f && c.b < 0.1f, p.red) << p.x << "," << p.y;
    EXPECT_EQ(c.b > 0.9f, !p.red) << p.x << "," << p.y;
  }
}

// Guards against time 0 not capturing every frame, or StopRender not ending the capture.
TEST_F(CameraRender, EveryFrameUntilStopped) {
  auto* cap = capturingCamera();
  int n = 0;
  inFrame([&] { cap->StartRender(0, 0, 4, 4, 0, [&](std::unique_ptr<engine::Texture2D>) { ++n; }); });
  EXPECT_EQ(n, 0);
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_EQ(n, 3);
  cap->StopRender();
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(cap->gameObject()->activeSelf());
}

// Guards against captures and snapshots handing out pictures (or crashing) when there is no GL device: they deliver
// nothing, and a bad capture size gives a warning line instead of a texture.
TEST_F(CameraRender, NothingWithoutDeviceOrSize) {
  auto& rs = engine::render::RenderSystem::instance();
  auto* cap = capturingCamera();
  auto* blur = cap->gameObject()->AddComponent<ScreenBlurEffect>();
  rs.useDevice(nullptr);
  int captures = 0, shots = 0;
  blur->blur_mat = material("Hidden/Blur");
  blur->EnableBlurRender(BlurType::ScreenShot, nullptr, [&](engine::RenderTexture*) { ++shots; });
  inFrame([&] { cap->StartRender(0, 0, 20, 10, 0, [&](std::unique_ptr<engine::Texture2D>) { ++captures; }); });
  for (int i = 0; i < 3; ++i) engine.step();
  EXPECT_EQ(captures, 0);
  EXPECT_EQ(shots, 0);
  EXPECT_TRUE(blur->render_blur_screenShot) << "the snapshot waits for a device";
  ASSERT_TRUE(rs.startOffscreen());
  blur->DisabledBlurRender();
  cap->StopRender();
  errors.clear();
  inFrame([&] { cap->StartRender(0, 0, 0, 10, -1, [&](std::unique_ptr<engine::Texture2D>) { ++captures; }); });
  engine.step();
  EXPECT_EQ(captures, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("nothing to capture"), std::string::npos) << errors[0];
  EXPECT_FALSE(cap->gameObject()->activeSelf());
}

// Guards against a destroyed CameraRenderTo leaving its camera drawing into a freed texture.
TEST_F(CameraRender, DestroyDetachesTheTarget) {
  auto* cap = capturingCamera();
  engine::Camera* cam = cap->mCamera.get();
  engine::Object::DestroyImmediate(cap);
  EXPECT_EQ(cam->targetTexture(), nullptr);
}

// Guards against the circle's points not going round from the forward direction every 3.6 degrees, or not closing.
TEST_F(CameraRender, ToDrawCircle) {
  auto* go = engine::GameObject::Create("circle");
  const Vector3 c{3, 1, -2};
  DrawCircle::ToDrawCircle(go->transform(), c, 1);
  auto* line = go->GetComponent<engine::LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->startWidth, 0.1f);
  EXPECT_FLOAT_EQ(line->endWidth, 0.1f);
  ASSERT_EQ(line->positionCount(), 101);
  struct Case {
    int i;
    Vector3 offset;
  } cases[] = {{0, {0, 0, 1}}, {25, {1, 0, 0}}, {50, {0, 0, -1}}, {75, {-1, 0, 0}}, {100, {0, 0, 1}}};
  for (const auto& k : cases) {
    Vector3 p = line->GetPosition(k.i) - c;
    EXPECT_NEAR(p.x, k.offset.x, 1e-5) << k.i;
    EXPECT_NEAR(p.y, k.offset.y, 1e-5) << k.i;
    EXPECT_NEAR(p.z, k.offset.z, 1e-5) << k.i;
  }
  EXPECT_EQ(line->GetPosition(100), line->GetPosition(0));
  // Facing +x, radius 2: the circle starts there; the line renderer is reused.
  go->transform()->setRotation(engine::Quaternion::Euler(0, 90, 0));
  DrawCircle::ToDrawCircle(go->transform(), c, 2);
  EXPECT_EQ(go->GetComponents<engine::LineRenderer>().size(), 1u);
  EXPECT_NEAR((line->GetPosition(0) - c).x, 2, 1e-5);
  // The component draws radius 782 around its local position at its first frame.
  auto* own = engine::GameObject::Create("own");
  own->transform()->setLocalPosition({1, 0, 0});
  own->AddComponent<DrawCircle>();
  engine.step();
  EXPECT_NEAR(own->GetComponent<engine::LineRenderer>()->GetPosition(0).z, 782, 1e-3);
}

// Guards against the depth camera not publishing its texture and bias x projection x view matrix, not rendering depth
// into _rt with the replacement shader, or still rendering on its own.
TEST_F(CameraRender, DepthTextureCameraPublishes) {
  mesh("near", "Quad", {-1, 0, 0}, {2, 2, 1}, material("Unlit/Color", Color::red()));
  mesh("far", "Quad", {1, 0, 10}, {2, 2, 1}, material("Unlit/Color", Color::red()));
  auto* rt = target(32, 16);
  auto* cam = camera("light", {0, 0, -10}, nullptr, Color::black());
  cam->farClipPlane = 100;
  auto* depth = cam->gameObject()->AddComponent<DepthTextureCamera>();
  depth->_rt = rt;
  EXPECT_EQ(depth->_camera.get(), cam);
  engine.step();
  EXPECT_FALSE(cam->enabled());
  EXPECT_EQ(cam->targetTexture(), rt);
  EXPECT_EQ(depth->encodeShader->name(), "vemto/DeapthTextureShader");
  EXPECT_EQ(engine::Shader::GetGlobalTexture(engine::Shader::PropertyToID("vemto_DepthTexture")), rt);
  engine::Matrix4x4 m = engine::Shader::GetGlobalMatrix(engine::Shader::PropertyToID("vemto_ProjectionMatrix"));
  EXPECT_EQ(m, DepthTextureCamera::LightMatrix(*cam));
  // The camera's centre maps to the middle of the texture.
  engine::Vector4 centre = m * engine::Vector4{0, 0, 0, 1};
  EXPECT_NEAR(centre.x / centre.w, 0.5f, 1e-5);
  EXPECT_NEAR(centre.y / centre.w, 0.5f, 1e-5);
  // Encoded depth (first channel is the finest; compare the coarse ones) grows with distance.
  auto px = readBack(rt);
  auto nearPx = at(px, 14, 8), farPx = at(px, 16, 8);
  double dn = nearPx.a / 255.0 / 16581375.0 + nearPx.b / 255.0 / 65025.0 + nearPx.g / 255.0 / 255.0 + nearPx.r / 255.0;
  double df = farPx.a / 255.0 / 16581375.0 + farPx.b / 255.0 / 65025.0 + farPx.g / 255.0 / 255.0 + farPx.r / 255.0;
  EXPECT_GT(df, dn) << rendertest::str(nearPx) << " " << rendertest::str(farPx);
  EXPECT_NEAR(dn, 0.1, 0.01);
  EXPECT_NEAR(df, 0.2, 0.01);
}

}  // namespace
}  // namespace vastmoor::testing
