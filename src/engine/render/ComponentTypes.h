#pragma once
namespace engine::render {
// Registers MeshFilter, MeshRenderer, Light and the Camera's fields for scene and template
// descriptions (see docs/formats.md); call after the script component types, which register
// the same names without fields.
void RegisterComponentTypes();
}  // namespace engine::render
