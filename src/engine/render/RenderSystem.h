#pragma once
// Frame step 9 and the graphics calls around it: the device, cameras drawing in depth order
// (clear flags, background, culling mask, viewport, target texture, replacement shaders),
// their image effects, Blit, read-backs and the frame's draw statistics.
//
// Headless runs call startOffscreen() once: an OpenGL 3.3 core context on EGL's surfaceless
// platform, or, without any GL device, the null device and one warning line. Until then the
// null device stands in, so engine code runs the same with nothing drawn.
//
// The client starts that device in the background (loading the GL driver is most of a start
// on a machine without a GPU) and boots meanwhile: the first use of the device waits for it,
// and a frame with nothing to draw does not need it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Ref.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"
#include "engine/render/Device.h"
#include "engine/render/Properties.h"

namespace engine {
class Camera;
class Material;
class Mesh;
class RenderTexture;
class Renderer;
class Shader;
class Texture;
}  // namespace engine

namespace engine::render {

struct FrameStats {
  int drawCalls = 0;
  int triangles = 0;
  int vertices = 0;
  int objects = 0;  // renderers drawn (once per camera that drew them)
  int cameras = 0;
  int setPasses = 0;  // program switches
  int blits = 0;
  int uiObjects = 0;   // display objects of the stage visited (visible ones)
  int uiGraphics = 0;  // of them, those that drew (images, shapes, texts, loaders)
  int created = 0;     // engine objects created since the previous frame's statistics
};

// One run of triangles of an overlay mesh drawn with one texture (null: white).
struct OverlayBatch {
  Texture* texture = nullptr;
  int subMesh = 0;
};

class RenderSystem {
 public:
  static RenderSystem& instance();

  // Tries OpenGL off-screen; false (and one warning line) leaves rendering off.
  bool startOffscreen();
  // startOffscreen() on a thread of its own; the device is taken on (and its line logged) by
  // the main thread's first use of it.
  void startOffscreenInBackground();
  // Waits for a device being started and takes it on without a line (a run that ends before
  // it needed one).
  void settleStart() {
    if (starting_) finishStart(true);
  }
  // Installs a device (e.g. a window backend's); null installs the null device.
  void useDevice(std::unique_ptr<Device> device);
  Device& device() { return dev(); }
  bool drawing() { return dev().drawsPixels(); }
  // A device is being started in the background and was not taken on yet.
  bool starting() const { return starting_ != nullptr; }
  // Bumped by every device change: device names from earlier devices are void.
  int generation() const { return generation_; }

  // Draws every enabled camera by depth, then presents. The engine calls it at step 9.
  void renderFrame();
  // Draws one camera now (Camera.Render), with a replacement shader when given.
  void renderCamera(Camera& camera, Shader* replacement = nullptr, const std::string& tag = {});

  // Runs after the cameras of every frame, on the screen, before it is presented: the UI
  // toolkit's stage draws itself there. Null removes it.
  void setOverlay(std::function<void()> overlay) { overlay_ = std::move(overlay); }
  // Whether the overlay would draw nothing now (null: it always draws).
  void setOverlayIdle(std::function<bool()> idle) { overlayIdle_ = std::move(idle); }
  // Draws a mesh whose positions are points of a width x height surface with the origin at
  // the top left (y down) over the whole screen, through "UI/Default" with alpha blending.
  void drawOverlay(Mesh& mesh, const std::vector<OverlayBatch>& batches, float width, float height);
  FrameStats& frameStats() { return stats_; }

  // Draws `source` through the material's pass (-1: all passes) into `destination` (null:
  // the screen). Without a material, a plain copy.
  void blit(Texture* source, RenderTexture* destination, Material* material = nullptr, int pass = -1);
  // Draws every sub-mesh of `mesh` at once with one pass of the material into the bound target
  // (Graphics.DrawMeshNow after SetPass), with identity view and projection; false when the
  // pass does not exist or builds no program.
  bool drawMeshNow(Mesh& mesh, Material& material, int pass, const Matrix4x4& matrix);
  // Pixels of the active render texture (or the screen), rows from the bottom, clipped to it.
  Pixels readActive(Rect source);
  // The screen as drawn so far, rows from the bottom.
  Pixels readScreen();

  // Builds every pass of a shader now; false (and one error line each) for those that fail.
  bool buildPrograms(const Shader& shader);

  const FrameStats& lastFrame() const { return last_; }
  const FrameStats& thisFrame() const { return stats_; }

  // Device names of dropped textures and meshes; ignored when they came from an earlier device.
  void releaseTexture(Handle h);
  void releaseMesh(Handle h);
  void releaseTarget(Handle h);

  // Binds a render texture (null: the screen) for drawing and returns its size.
  bool bindTarget(RenderTexture* rt, int& width, int& height);

 private:
  RenderSystem();
  struct Program;
  struct Starting;

  // The device, once one being started in the background was taken on.
  Device& dev() {
    if (starting_) finishStart();
    return *device_;
  }
  void finishStart(bool quiet = false);
  bool nothingToDraw() const;
  void clearScreen();
  struct DrawItem;
  struct FrameUniforms;

  // skinned: the variant that a SkinnedMeshRenderer draws with.
  Program* program(const Shader& shader, int subShader, int pass, bool skinned = false);
  void applyUniforms(Program& p, const FrameUniforms& f, const Matrix4x4& object, const PropertyTable* material,
                     const Shader& shader, const PropertyTable* block, bool perObjectOnly);
  Texture* defaultTexture(const std::string& name);
  void applyLightmap(Program& p, int index, const Vector4& scaleOffset, bool uv2);
  void drawCamera(Camera& camera, RenderTexture* target, Shader* replacement, const std::string& tag);
  void runImageEffects(Camera& camera, RenderTexture* finalTarget);

  std::unique_ptr<Device> device_;
  std::unique_ptr<Starting> starting_;
  bool screenStale_ = false;  // frames passed undrawn while the device was starting
  int generation_ = 0;
  std::map<const void*, std::unique_ptr<Program>> programs_;
  std::map<const void*, std::unique_ptr<Program>> skinnedPrograms_;
  std::map<std::string, std::unique_ptr<Texture>> defaults_;
  FrameStats stats_;
  FrameStats last_;
  long long frame_ = 0;
  int createdBefore_ = 0;  // Object::createdCount() when the last frame's statistics closed
  bool rendering_ = false;
  std::vector<const Camera*> inProgress_;  // cameras drawing now (a camera may not draw inside itself)
  std::function<void()> overlay_;
  std::function<bool()> overlayIdle_;
  std::vector<Ref<Renderer>> shown_;  // renderers marked visible since the last frame began
  int screenWidth_ = 0;
  int screenHeight_ = 0;
};

}  // namespace engine::render
