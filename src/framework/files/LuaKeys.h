#pragma once
// The keys of packaged Lua files, shared by the client and the packer: the
// scrambling key and the first signature/key pair. Each has a built-in default
// that an environment variable overrides and a setter replaces. None of these
// values is ever logged.
#include <cstdint>
#include <string_view>

#include "framework/files/XXTEA.h"

namespace vastmoor {

class LuaKeys {
 public:
  static constexpr std::string_view kDefaultKey = "Vm7!qR2#tK9pX";
  static constexpr std::string_view kDefaultXXTeaSign = "quorin";
  static constexpr std::string_view kDefaultXXTeaKey = "517_tolmar-846";

  static constexpr const char* kKeyVariable = "VASTMOOR_LUA_KEY";
  static constexpr const char* kXXTeaSignVariable = "VASTMOOR_XXTEA_SIGN";
  static constexpr const char* kXXTeaKeyVariable = "VASTMOOR_XXTEA_KEY";

  // The values in force; the environment is read on first use. An empty or
  // unset variable keeps the default.
  static const Bytes& key();
  static std::int32_t kLen();
  static const Bytes& xxteaSign();
  static const Bytes& xxteaKey();

  // Throws std::invalid_argument for an empty scrambling key.
  static void setKey(Bytes key);
  // An empty signature means "not signed": the reader then passes files through.
  static void setXXTeaSign(Bytes sign);
  static void setXXTeaKey(Bytes key);

  // Drops the setters' values and reads defaults and environment again.
  static void reload();
};

}  // namespace vastmoor
