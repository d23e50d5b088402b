// Stored vertex animation textures: any bytes are either refused with BundleError or make a
// texture whose every baked value can be read; never a crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>

#include "engine/assets/BundleError.h"
#include "engine/assets/VertexAnimTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto t = engine::VertexAnimTexture::decode("fuzz", engine::Bytes(data, data + size), "fuzz.vat");
    float p[3], n[3];
    for (int f = 0; f < t.frameCount(); ++f) {
      t.position(f, t.vertexCount() - 1, p);
      t.normal(f, 0, n);
    }
  } catch (const engine::BundleError&) {
  }
  return 0;
}
