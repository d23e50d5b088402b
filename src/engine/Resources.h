#pragma once
// Built-in text resources: texts compiled into the binary that code and scripts load by
// name ("Version", "StartLoading", "RAZuzuVuzuvor"), plus texts registered at run time.
// Safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Resources {
 public:
  // The text of a resource; a registered text shadows a built-in one of the same name.
  static std::optional<std::string> loadText(std::string_view name);
  static void registerText(std::string name, std::string text);
  // Removes a registered text (a built-in one of that name shows again); false when none.
  static bool unregisterText(std::string_view name);
  // Every name loadText answers, sorted.
  static std::vector<std::string> names();
};

}  // namespace engine
