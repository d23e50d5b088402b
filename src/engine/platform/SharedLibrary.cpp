#include "engine/platform/SharedLibrary.h"

#include <dlfcn.h>

namespace engine::platform {

SharedLibrary::SharedLibrary(std::string name, std::initializer_list<const char*> files) : name_(std::move(name)) {
  for (const char* f : files) files_.emplace_back(f);
}

bool SharedLibrary::open() {
  for (const auto& file : files_) {
    // RTLD_LOCAL: the library's symbols are reached through its handle only, so they never
    // stand in for another library's of the same name.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      why_ = name_ + " is not available: " + (e ? e : file + " did not open");
      return false;
    }
    handles_.push_back(h);
  }
  return true;
}

void* SharedLibrary::find(const char* function) {
  for (void* h : handles_)
    if (void* p = dlsym(h, function)) return p;
  if (why_.empty()) why_ = name_ + " is not available: " + files_.front() + " has no " + function;
  return nullptr;
}

void LibrarySlot::use(std::initializer_list<const char*> files) {
  if (files.size() == 0) {
    current_.store(nullptr, std::memory_order_release);
    return;
  }
  std::lock_guard lock(mutex_);
  swapped_.push_back(std::make_unique<SharedLibrary>(name_, files));
  current_.store(swapped_.back().get(), std::memory_order_release);
}

}  // namespace engine::platform
