/*
 * Holds the process's one shell in a function-local static; setting null makes shell() throw
 * again.
 */
#include "host/NativeShell.h"

namespace host {
namespace {
std::shared_ptr<NativeShell>& current() {
  static std::shared_ptr<NativeShell> s;
  return s;
}
}  // namespace

NativeShell& shell() {
  if (!current()) throw NoShellError();
  return *current();
}

bool hasShell() { return current() != nullptr; }

void setShell(std::shared_ptr<NativeShell> s) { current() = std::move(s); }

}  // namespace host
