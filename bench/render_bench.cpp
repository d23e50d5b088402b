// 2,000 meshes (cubes in four materials over two shaders, property blocks on a fifth of them)
// at 1920 x 1080 off-screen on llvmpipe: the engine's frame (cull, sort, draw) against a plain
// OpenGL loop drawing the same meshes with the same state changes into the same frame buffer.
// Also prints the same scene's frame with rendering off (the null device).
//   VM_RENDER_FRAMES (default 20) frames per run, VM_RENDER_RUNS (default 7) interleaved runs.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/Material.h"
#include "engine/render/Components.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderLibrary.h"

namespace {

using benchutil::Clock;
// Fills the grid in main exactly, 50 columns by 40 rows. A larger count would wrap the row index
// and reuse columns and rows already taken.
constexpr int kMeshes = 2000;

// The engine's own shader sources, so both sides run the same programs.
std::string prelude(bool vertex) {
  // The prelude file holds a common head, then a #vertex part, then a #fragment part. The result
  // is the head plus the part asked for, to stand in front of a pass's own source.
  for (const auto& f : engine::render::embeddedShaderFiles()) {
    if (std::string(f.file) != "_prelude.glsl") continue;
    std::string t = f.text;
    // The offsets 8 and 10 are the lengths of the two markers with their newline, so neither
    // marker reaches the GLSL compiler. The vertex part ends at g, which relies on #vertex coming
    // first.
    auto v = t.find("#vertex\n"), g = t.find("#fragment\n");
    return t.substr(0, v) + (vertex ? t.substr(v + 8, g - v - 8) : t.substr(g + 10));
  }
  return {};
}

// Builds the first pass of the shader's first subshader as a raw GL program. It needs a current GL
// context.
GLuint program(const std::string& shaderName) {
  const auto& pass = engine::Shader::Find(shaderName)->subShaders()[0].passes[0];
  auto stage = [](GLenum kind, const std::string& text) {
    GLuint s = glCreateShader(kind);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  GLuint v = stage(GL_VERTEX_SHADER, prelude(true) + pass.vertex),
         f = stage(GL_FRAGMENT_SHADER, prelude(false) + pass.fragment);
  glAttachShader(p, v);
  glAttachShader(p, f);
  const char* attributes[] = {"vm_Vertex", "vm_Normal", "vm_UV", "vm_Color"};
  // Slots are fixed before linking, since a later binding has no effect until the next link. Slots
  // 0 and 1 must agree with the position and normal pointers that main sets in its vertex array.
  for (GLuint i = 0; i < 4; ++i) glBindAttribLocation(p, i, attributes[i]);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

// One mesh as the plain loop draws it, with all its values copied out of the scene beforehand. The
// model matrix is a snapshot from setup, so it holds only while the objects stand still.
struct Item {
  int shader;  // 0 unlit, 1 lit
  int material;
  engine::Color color;
  bool block;
  engine::Color blockColor;
  engine::Matrix4x4 model;
};

}  // namespace

int main() {
  engine::Log::setSink([](engine::LogType, std::string_view) {});
  const int frames = static_cast<int>(benchutil::envLong("VM_RENDER_FRAMES", 20));
  const int runs = static_cast<int>(benchutil::envLong("VM_RENDER_RUNS", 7));
  auto& rs = engine::render::RenderSystem::instance();
  // Without an OpenGL device the run ends with code 0 and no ratio line. The raw GL calls further
  // down need the context this sets up.
  if (!rs.startOffscreen()) {
    std::printf("render_bench: no OpenGL device, nothing to measure\n");
    return 0;
  }
  engine::Application::instance().setScreenSize(1920, 1080);
  engine::Engine eng;

  const engine::Color colors[4] = {
      {0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.3f, 1}, {0.2f, 0.3f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};
  std::vector<std::unique_ptr<engine::Material>> mats;
  for (int i = 0; i < 4; ++i) {
    // Materials 0 and 1 are unlit, 2 and 3 lit. Item.shader repeats this split below as m < 2, so
    // the two must change together.
    mats.push_back(std::make_unique<engine::Material>(engine::Shader::Find(i < 2 ? "Unlit/Color" : "Simple/Lit")));
    mats.back()->SetColor("_Color", colors[i]);
  }
  std::vector<Item> items;
  engine::Mesh* cube = engine::Mesh::builtin("Cube");
  for (int i = 0; i < kMeshes; ++i) {
    auto* go = engine::GameObject::Create("m" + std::to_string(i));
    int x = i % 50, y = (i / 50) % 40;
    // Centres the grid on x = 0, y = 0: x runs from -29.4 to 29.4, y from -17.55 to 17.55, with z
    // from 40 to 46.
    go->transform()->setPosition({(x - 24.5f) * 1.2f, (y - 19.5f) * 0.9f, 40.0f + (i % 7)});
    go->transform()->setEulerAngles({float(i % 30), float(i % 45), 0});
    go->AddComponent<engine::MeshFilter>()->setSharedMesh(cube);
    auto* r = go->AddComponent<engine::MeshRenderer>();
    int m = i % 4;
    r->setSharedMaterial(mats[m].get());
    // Every fifth mesh has a property block, 400 in all. As 4 and 5 share no factor, the blocks
    // spread evenly, 100 to each material.
    Item it{m < 2 ? 0 : 1, m, colors[m], i % 5 == 0, {1, 1, 1, 1}, go->transform()->localToWorldMatrix()};
    if (it.block) {
      engine::MaterialPropertyBlock b;
      it.blockColor = {float(i % 10) / 10, 0.5f, 0.5f, 1};
      b.SetColor("_Color", it.blockColor);
      r->SetPropertyBlock(b);
    }
    items.push_back(it);
  }
  auto* camGo = engine::GameObject::Create("cam");
  camGo->setTag("MainCamera");
  auto* cam = camGo->AddComponent<engine::Camera>();
  cam->clearFlags = engine::CameraClearFlags::SolidColor;
  auto* sunGo = engine::GameObject::Create("sun");
  sunGo->transform()->setEulerAngles({50, -30, 0});
  sunGo->AddComponent<engine::Light>();
  eng.step();  // uploads, compiles, first frame

  // The plain loop: the same order of state changes the engine's sort gives.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Equal items keep their creation order, so meshes with and without a block stay mixed inside
    // each material's group of 500.
    return a.shader != b.shader ? a.shader < b.shader : a.material < b.material;
  });
  GLuint progs[2] = {program("Unlit/Color"), program("Simple/Lit")};
  GLint vpLoc[2], modelLoc[2], colorLoc[2];
  for (int i = 0; i < 2; ++i) {
    vpLoc[i] = glGetUniformLocation(progs[i], "vm_MatrixVP");
    modelLoc[i] = glGetUniformLocation(progs[i], "vm_ObjectToWorld");
    colorLoc[i] = glGetUniformLocation(progs[i], "_Color");
  }
  GLuint white = 0;
  {
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Only level 0 is uploaded, and GL's default minifying filter wants mipmaps. Without this line
    // the texture would be incomplete and would not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  GLuint vao = 0, vbo = 0, ebo = 0;
  {
    std::vector<float> data;
    for (std::size_t v = 0; v < cube->vertices.size(); ++v)
      data.insert(data.end(), {cube->vertices[v].x, cube->vertices[v].y, cube->vertices[v].z, cube->normals[v].x,
                               cube->normals[v].y, cube->normals[v].z});
    const auto& idx = cube->GetTriangles(0);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is six floats, 24 bytes: position at offset 0, normal at offset 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    // The engine's cube also streams UVs; the lit shader samples its white texture at them.
    glGenBuffers(1, &ebo);
    // The element buffer binding is part of the vertex array's state, so it has to be made while
    // vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
  }
  const int indexCount = static_cast<int>(cube->GetTriangles(0).size());
  engine::Matrix4x4 vp = cam->projectionMatrix() * cam->worldToCameraMatrix();
  engine::Vector3 l = sunGo->transform()->forward() * -1.0f;
  const float lightDir[4] = {l.x, l.y, l.z, 0}, lightColor[4] = {1, 1, 1, 1}, ambient[4] = {0.3f, 0.3f, 0.3f, 1};

  auto plainFrame = [&] {
    rs.device().bindTarget(0, 1920, 1080);
    glViewport(0, 0, 1920, 1080);
    glClearColor(0.19f, 0.3f, 0.47f, 0);
    // glClear obeys the depth mask, so depth writing has to be on or the old depth values would
    // stay.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    // Reset for each frame, so that the first item matches neither value and sends its program,
    // view matrix and colour.
    int lastShader = -1, lastMaterial = -1;
    bool lastBlock = false;
    for (const Item& it : items) {
      if (it.shader != lastShader) {
        glUseProgram(progs[it.shader]);
        glUniformMatrix4fv(vpLoc[it.shader], 1, GL_FALSE, vp.m);
        if (it.shader == 1) {
          glUniform4fv(glGetUniformLocation(progs[1], "vm_LightDir"), 1, lightDir);
          glUniform4fv(glGetUniformLocation(progs[1], "vm_LightColor"), 1, lightColor);
          glUniform4fv(glGetUniformLocation(progs[1], "vm_AmbientColor"), 1, ambient);
          const float zero[16] = {};
          glUniform4fv(glGetUniformLocation(progs[1], "vm_PointLightColor"), 4, zero);
          glActiveTexture(GL_TEXTURE0);
          glBindTexture(GL_TEXTURE_2D, white);
          glUniform1i(glGetUniformLocation(progs[1], "_MainTex"), 0);
        }
      }
      // The colour goes out only when it may differ from the one the program holds. lastBlock
      // covers the item after a block, which must put the material's colour back although shader
      // and material are unchanged. With blocks on one item in five, this makes about 800 uploads
      // for 2,000 draws.
      if (it.shader != lastShader || it.material != lastMaterial || it.block || lastBlock) {
        const engine::Color& c = it.block ? it.blockColor : it.color;
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glUniform4fv(colorLoc[it.shader], 1, rgba);
      }
      glUniformMatrix4fv(modelLoc[it.shader], 1, GL_FALSE, it.model.m);
      glBindVertexArray(vao);
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
      lastShader = it.shader;
      lastMaterial = it.material;
      lastBlock = it.block;
    }
    glUseProgram(0);
    // Waits until the drawing is done, or the clock could stop with commands still queued.
    // engineFrame ends the same way, so both times cover the rendering itself.
    glFinish();
  };
  auto engineFrame = [&] {
    // Calls the renderer directly instead of eng.step(), which keeps the rest of the engine's
    // frame out of the ratio.
    rs.renderFrame();
    glFinish();
  };
  auto time = [&](auto&& frame) {
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) frame();
    return benchutil::seconds(Clock::now() - t0) / frames;
  };

  std::vector<double> ratios, engineMs, plainMs;
  for (int r = 0; r < runs; ++r) {
    double e = time(engineFrame), p = time(plainFrame);
    engineMs.push_back(e * 1000);
    plainMs.push_back(p * 1000);
    ratios.push_back(e / p);
  }
  // Read before the device is switched off, because the null device frames below replace these
  // numbers with their own.
  const auto stats = rs.lastFrame();
  std::printf("render_bench: %d meshes at 1920x1080 on %s\n", kMeshes, rs.device().description().c_str());
  std::printf("  engine frame %.2f ms, %d draw calls, %d triangles, %d objects, %d program switches\n",
              benchutil::median(engineMs), stats.drawCalls, stats.triangles, stats.objects, stats.setPasses);
  std::printf("  plain GL frame %.2f ms, %zu draw calls\n", benchutil::median(plainMs), items.size());

  // The same scene with rendering off: the whole engine frame on the null device.
  rs.useDevice(nullptr);
  std::vector<double> offMs;
  for (int r = 0; r < runs; ++r) offMs.push_back(time([&] { eng.step(); }) * 1000);
  std::printf("  frame with rendering off %.3f ms (%d draw calls culled and sorted, nothing drawn)\n",
              benchutil::median(offMs), rs.lastFrame().drawCalls);
  benchutil::printRatio("render_vs_plain_gl", ratios);
  return 0;
}
