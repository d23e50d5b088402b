/*
 * A test built on the fixture adds materials, meshes and cameras, steps the engine, then reads a
 * target back and compares single pixels within a tolerance. Scene helpers return raw pointers:
 * materials and targets stay owned by the fixture, so they outlive the test body. The active
 * render texture is shared state, which a read-back changes and then restores. The device is
 * shared too, started once per process and reused from test to test.
 */
#pragma once
// Shared helpers of the renderer tests: an engine with the off-screen device, scene builders
// and the one read-back helper every pixel check goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Material.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace rendertest {

struct Rgba {
  int r, g, b, a;
};

// Pixels of a render texture (null: the screen), rows from the bottom.
inline engine::render::Pixels readBack(engine::RenderTexture* rt) {
  auto* before = engine::RenderTexture::active();
  engine::RenderTexture::setActive(rt);
  int w = rt ? rt->width() : engine::Application::instance().screenWidth();
  int h = rt ? rt->height() : engine::Application::instance().screenHeight();
  // Reads whatever target is active, so it has to run between the two setActive calls.
  auto px = engine::render::RenderSystem::instance().readActive({0, 0, float(w), float(h)});
  engine::RenderTexture::setActive(before);
  return px;
}

// Outside the image each channel is -1, a value no stored byte has. Inside, x=12, y=16 at width 64
// starts at byte (16*64+12)*4 = 4144.
inline Rgba at(const engine::render::Pixels& p, int x, int y) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return {-1, -1, -1, -1};
  const auto* q = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
  return {q[0], q[1], q[2], q[3]};
}

// llvmpipe rounds a little differently from GPUs.
inline bool near(Rgba a, Rgba b, int tol = 3) {
  // Alpha is not compared. With the default tolerance 252 matches 255 and 251 does not.
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::string str(Rgba c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) +
         ")";
}

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() {
    engine::Application::reset();
    // Collects everything above plain Log, so a test can check the exact number of messages. The
    // callback holds `this`, hence the unsubscribe in the destructor.
    logId_ = engine::Log::subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
      if (type != engine::LogType::Log) errors.push_back(text);
    });
  }
  void SetUp() override {
    if (!started()) GTEST_SKIP() << "no OpenGL device here";
  }
  ~RenderTest() override {
    engine::Log::unsubscribe(logId_);
    // Runs before the members are destroyed, so a texture in `targets_` is no longer active when
    // it is freed.
    engine::RenderTexture::setActive(nullptr);
    engine::Application::reset();
  }
  static bool started() {
    // The static keeps the first result, failure included: later tests skip without trying again.
    static bool ok = engine::render::RenderSystem::instance().startOffscreen();
    return ok;
  }

  engine::Material* material(const std::string& shader, engine::Color color = engine::Color::white()) {
    materials_.push_back(std::make_unique<engine::Material>(engine::Shader::Find(shader)));
    // A shader without `_Color` leaves the `color` argument unused.
    if (materials_.back()->HasProperty("_Color")) materials_.back()->SetColor("_Color", color);
    return materials_.back().get();
  }

  engine::GameObject* mesh(const std::string& name, const char* builtin, engine::Vector3 pos, engine::Vector3 scale,
                           engine::Material* mat, int layer = 0) {
    auto* go = engine::GameObject::Create(name);
    go->setLayer(layer);
    go->transform()->setPosition(pos);
    go->transform()->setLocalScale(scale);
    go->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Mesh::builtin(builtin));
    go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(mat);
    return go;
  }

  // The default blue marks uncovered pixels as (0,0,255); red added over it gives (255,0,255).
  engine::Camera* camera(const std::string& name, engine::Vector3 pos, engine::RenderTexture* target,
                         engine::Color background = engine::Color::blue()) {
    auto* go = engine::GameObject::Create(name);
    go->transform()->setPosition(pos);
    auto* cam = go->AddComponent<engine::Camera>();
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = background;
    cam->setTargetTexture(target);
    return cam;
  }

  engine::RenderTexture* target(int w, int h, int depth = 24) {
    targets_.push_back(std::make_unique<engine::RenderTexture>(w, h, depth));
    return targets_.back().get();
  }

  // Declared first, so it is built before the constructor body resets the application and
  // destroyed after the materials and targets.
  engine::Engine engine;
  std::vector<std::string> errors;

 private:
  std::vector<std::unique_ptr<engine::Material>> materials_;
  std::vector<std::unique_ptr<engine::RenderTexture>> targets_;
  int logId_ = 0;
};

}  // namespace rendertest
