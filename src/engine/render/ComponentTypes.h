#pragma once
namespace engine {
class ComponentFields;
class Renderer;
}  // namespace engine

namespace engine::render {
// Registers MeshFilter, MeshRenderer, Light and the Camera's fields for scene and template
// descriptions (see docs/formats.md); call after the script component types, which register
// the same names without fields.
void RegisterComponentTypes();
// A renderer's "materials" (a list, null entries kept) or "material" field, when given.
void ReadMaterialFields(Renderer& r, const ComponentFields& f);
}  // namespace engine::render
