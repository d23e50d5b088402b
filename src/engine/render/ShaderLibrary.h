#pragma once
// The shader files built into the program (src/engine/render/shaders), by file name.
// "_prelude.glsl" goes before every stage; the others are shaders.
#include <vector>

namespace engine::render {

struct EmbeddedShader {
  const char* file;
  const char* text;
};

const std::vector<EmbeddedShader>& embeddedShaderFiles();

}  // namespace engine::render
