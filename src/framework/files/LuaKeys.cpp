/*
 * Holds one process-wide set of Lua keys in a function-local static that getters, setters and
 * reload all go through, so whichever runs first triggers the environment read.
 */
#include "framework/files/LuaKeys.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace vastmoor {
namespace {

struct Values {
  Bytes key;
  Bytes sign;
  Bytes xxteaKey;
};

Bytes setting(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return toBytes(value != nullptr && *value != '\0' ? std::string_view(value) : fallback);
}

Values load() {
  return {setting(LuaKeys::kKeyVariable, LuaKeys::kDefaultKey),
          setting(LuaKeys::kXXTeaSignVariable, LuaKeys::kDefaultXXTeaSign),
          setting(LuaKeys::kXXTeaKeyVariable, LuaKeys::kDefaultXXTeaKey)};
}

Values& values() {
  // A setter called first still loads everything, then replaces its one field; the other two keep
  // their loaded values.
  static Values v = load();
  return v;
}

}  // namespace

// The reference points at the live value, so a later setKey or reload changes what its holder
// sees.
const Bytes& LuaKeys::key() { return values().key; }
std::int32_t LuaKeys::kLen() { return static_cast<std::int32_t>(values().key.size()); }
const Bytes& LuaKeys::xxteaSign() { return values().sign; }
const Bytes& LuaKeys::xxteaKey() { return values().xxteaKey; }

void LuaKeys::setKey(Bytes key) {
  if (key.empty()) throw std::invalid_argument("the Lua scrambling key must not be empty");
  values().key = std::move(key);
}

void LuaKeys::setXXTeaSign(Bytes sign) { values().sign = std::move(sign); }
void LuaKeys::setXXTeaKey(Bytes key) { values().xxteaKey = std::move(key); }
void LuaKeys::reload() { values() = load(); }

}  // namespace vastmoor
