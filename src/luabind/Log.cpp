/*
 * Keeps one process-wide error sink and passes messages to it, falling back to stderr while none
 * is set.
 */
#include "luabind/Log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace luabind {
namespace {

std::function<void(std::string_view)>& logger() {
  static std::function<void(std::string_view)> current;
  return current;
}

}  // namespace

void setErrorLogger(std::function<void(std::string_view)> l) { logger() = std::move(l); }

void logError(std::string_view message) {
  if (auto& l = logger()) {
    l(message);
    return;
  }
  // The length goes in through %.*s, because a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace luabind
