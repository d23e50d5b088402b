/*
 * Holds one process-wide library slot that sdl(), sdlWhy() and useSdlFiles() all go through, so
 * the table, the failure reason and the file list concern the same library.
 */
#include "engine/window/Sdl.h"

namespace engine::window {
namespace {

static_assert(SDL_MAJOR_VERSION == 2, "the table and the file name are SDL2's");
// Two levels are needed: the outer macro expands SDL_MAJOR_VERSION to 2 before # quotes it, where
// one level would quote the macro's name.
#define VM_SDL_STR2(x) #x
#define VM_SDL_STR(x) VM_SDL_STR2(x)
// SDL2's file keeps the name of its first release ("-2.0", ".so.0") through every 2.x.
constexpr const char* kSdlFile = "libSDL" VM_SDL_STR(SDL_MAJOR_VERSION) "-" VM_SDL_STR(SDL_MAJOR_VERSION) ".0.so.0";

platform::LibrarySlot& slot() {
  static platform::LibrarySlot s{"SDL2", {kSdlFile}};
  return s;
}

platform::SharedLibrary& library() { return slot().get(); }

}  // namespace

const SdlApi* sdl() {
  return library().table<SdlApi>([](platform::SharedLibrary& l, SdlApi& t) {
    VM_SDL_FUNCTIONS(VM_SHARED_FUNCTION_BIND)
    VM_SHARED_FUNCTION_BIND(SDL_GetWindowWMInfo)
  });
}

std::string sdlWhy() { return library().why(); }

void useSdlFiles(std::initializer_list<const char*> files) { slot().use(files); }

}  // namespace engine::window
