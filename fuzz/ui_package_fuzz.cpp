// UI package descriptions: any text either becomes a package that builds every item, or fails
// with PackageError; never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Log.h"
#include "ui/GObject.h"
#include "ui/UIPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    engine::Log::setSink([](engine::LogType, std::string_view) {});
    return true;
  }();
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    ui::UIPackage* pkg = ui::UIPackage::AddPackage(text, "fuzz");
    for (auto& item : pkg->items())
      if (auto obj = pkg->CreateObject(item->name)) obj->Dispose();
  } catch (const ui::PackageError&) {
  }
  ui::UIPackage::RemoveAllPackages();
  return 0;
}
