// Headless runs draw through an EGL context on Mesa's surfaceless platform: no X server,
// no window; the frame lands in an off-screen frame buffer of the screen size.
#include <dlfcn.h>
#include <epoxy/egl.h>

#include "engine/render/opengl/GLDevice.h"

namespace engine::render {
namespace {

struct EglContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // The display stays initialised: it is one per process (the next context gets the same one),
  // and terminating it unloads the driver, which leaves a few of its own blocks behind.
  ~EglContext() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
};

std::string eglError(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<Device> createOffscreenOpenGL(std::string& why) {
  // libepoxy aborts the process when it cannot load libEGL, so look first.
  void* lib = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) {
    why = "libEGL.so.1 is not installed";
    return nullptr;
  }
  dlclose(lib);
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    why = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return nullptr;
  }
  auto ctx = std::make_shared<EglContext>();
  ctx->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (ctx->display == EGL_NO_DISPLAY) {
    why = eglError("eglGetPlatformDisplay");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(ctx->display, &major, &minor)) {
    ctx->display = EGL_NO_DISPLAY;
    why = eglError("eglInitialize");
    return nullptr;
  }
  if (!epoxy_has_egl_extension(ctx->display, "EGL_KHR_surfaceless_context")) {
    why = "EGL cannot make a context current without a surface";
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    why = eglError("eglBindAPI(OpenGL)");
    return nullptr;
  }
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(ctx->display, configAttributes, &config, 1, &configs);
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  ctx->context =
      eglCreateContext(ctx->display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  if (ctx->context == EGL_NO_CONTEXT) {
    why = eglError("eglCreateContext(OpenGL 3.3 core)");
    return nullptr;
  }
  if (!eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context)) {
    why = eglError("eglMakeCurrent");
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    why = "the driver offers OpenGL " + std::to_string(epoxy_gl_version()) + ", not 3.3";
    return nullptr;
  }
  EglContext* c = ctx.get();
  return std::make_unique<GLDevice>(nullptr, std::move(ctx), [c](bool current) {
    return eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, current ? c->context : EGL_NO_CONTEXT) == EGL_TRUE;
  });
}

}  // namespace engine::render
