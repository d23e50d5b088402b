// Engine.VertexAnimTexture: the baked poses the unit shader reads, for scripts that place
// effects on a unit's vertices or check a bake.
#include <stdexcept>
#include <string>

#include "engine/assets/VertexAnimTexture.h"
#include "engine/math/Vector3.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using engine::VertexAnimTexture;

// Guards both getters, so position and normal are reached only with indices inside the bake. Both
// ranges start at 0, unlike Lua's usual 1, and the count itself is already outside. With 30 frames
// of 500 vertices, frame 30 fails and the message ends in "is outside 0..29 x 0..499". A bake with
// no frames or no vertices refuses every pair.
void checkTexel(const VertexAnimTexture& t, int frame, int vertex, const char* what) {
  if (frame < 0 || frame >= t.frameCount() || vertex < 0 || vertex >= t.vertexCount())
    throw std::runtime_error(std::string("VertexAnimTexture:") + what + ": frame " + std::to_string(frame) +
                             " vertex " + std::to_string(vertex) + " is outside 0.." +
                             std::to_string(t.frameCount() - 1) + " x 0.." + std::to_string(t.vertexCount() - 1));
}

}  // namespace

// Adds the class to the Engine namespace with engine::Texture as its base. The counts, rate and
// length have getters and no setters, so scripts can read a bake here but not change it.
void OpenVertexAnimExports(luabind::State& state) {
  luabind::Module m(state);
  m.beginNamespace("Engine")
      .beginClass<VertexAnimTexture, engine::Texture>("VertexAnimTexture")
      .doc("Poses of a mesh baked frame by frame (the unit shader's clip texture)")
      .property("vertexCount", &VertexAnimTexture::vertexCount)
      .doc("Vertices a frame holds (the texture's width)")
      .property("frameCount", &VertexAnimTexture::frameCount)
      .doc("Frames baked, every clip one after another")
      .property("frameRate", &VertexAnimTexture::frameRate)
      .doc("Frames a second of the bake")
      .property("length", &VertexAnimTexture::length)
      .doc("Seconds the frames span: (frameCount - 1) / frameRate")
      .method("GetPosition",
              [](const VertexAnimTexture& t, int frame, int vertex) {
                // Must come before the read. The method name is passed so that the error tells the
                // script which call failed.
                checkTexel(t, frame, vertex, "GetPosition");
                float p[3];
                // Fills the three floats of p, which are then copied into the Vector3 scripts use.
                t.position(frame, vertex, p);
                return engine::Vector3{p[0], p[1], p[2]};
              })
      .doc("The baked position of a vertex at a frame, in the mesh's space")
      .params({"frame", "vertex"})
      .method("GetNormal",
              [](const VertexAnimTexture& t, int frame, int vertex) {
                checkTexel(t, frame, vertex, "GetNormal");
                float n[3];
                t.normal(frame, vertex, n);
                return engine::Vector3{n[0], n[1], n[2]};
              })
      .doc("The baked normal of a vertex at a frame")
      .params({"frame", "vertex"})
      .endClass()
      .endNamespace();
}

}  // namespace vastmoor::exports
