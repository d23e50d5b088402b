#include "engine/window/Sdl.h"

#include <atomic>
#include <deque>
#include <memory>

namespace engine::window {
namespace {

static_assert(SDL_MAJOR_VERSION == 2, "the table and the file name are SDL2's");
#define VM_SDL_STR2(x) #x
#define VM_SDL_STR(x) VM_SDL_STR2(x)
// SDL2's file keeps the name of its first release ("-2.0", ".so.0") through every 2.x.
constexpr const char* kSdlFile = "libSDL" VM_SDL_STR(SDL_MAJOR_VERSION) "-" VM_SDL_STR(SDL_MAJOR_VERSION) ".0.so.0";

platform::SharedLibrary& sdlLibrary() {
  static platform::SharedLibrary lib{"SDL2", {kSdlFile}};
  return lib;
}

// A table handed out stays valid to the end, so libraries a test switched away from are kept.
std::deque<std::unique_ptr<platform::SharedLibrary>>& testLibraries() {
  static std::deque<std::unique_ptr<platform::SharedLibrary>> libs;
  return libs;
}
std::atomic<platform::SharedLibrary*> g_library{nullptr};

platform::SharedLibrary& library() {
  platform::SharedLibrary* l = g_library.load(std::memory_order_acquire);
  return l ? *l : sdlLibrary();
}

}  // namespace

const SdlApi* sdl() {
  return library().table<SdlApi>([](platform::SharedLibrary& l, SdlApi& t) {
    VM_SDL_FUNCTIONS(VM_SHARED_FUNCTION_BIND)
    VM_SHARED_FUNCTION_BIND(SDL_GetWindowWMInfo)
  });
}

std::string sdlWhy() { return library().why(); }

void useSdlFiles(std::initializer_list<const char*> files) {
  if (files.size() == 0) {
    g_library.store(nullptr, std::memory_order_release);
    return;
  }
  testLibraries().push_back(std::make_unique<platform::SharedLibrary>("SDL2", files));
  g_library.store(testLibraries().back().get(), std::memory_order_release);
}

}  // namespace engine::window
