#pragma once
// Errors the binding reports to C++ callers.

#include <stdexcept>
#include <string>

namespace luabind {

// A Lua error seen from C++: a syntax or run-time error of a chunk, or a failed registration.
// what() is the Lua message; traceback() the Lua stack at the error when one was taken.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string traceback = {})
      : std::runtime_error(message), traceback_(std::move(traceback)) {}
  const std::string& traceback() const { return traceback_; }

 private:
  std::string traceback_;
};

}  // namespace luabind
