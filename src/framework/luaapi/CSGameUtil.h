#pragma once
// Platform name, MD5 digests and Base64 for the scripts.
#include <string>
#include <string_view>

namespace vastmoor {

class CSGameUtil {
 public:
  // The engine's platform number (engine::RuntimePlatform).
  static int GetRuntimePlatform();
  // "ios", "android", "webgl", else "windows".
  static std::string GetDevice();
  // 32 lowercase hex digits.
  static std::string GetMd5(std::string_view str);
  // Standard Base64 of the MD5 of data; with isEncode, form-style URL-encoded as well.
  static std::string GetBase64Md5(std::string_view data, bool isEncode);
  // Throws std::invalid_argument for text that is not standard Base64.
  static std::string GetBytesByBase64Str(std::string_view data);

  // The building blocks, apart for tests.
  static std::string Base64Encode(std::string_view bytes);
  // Letters, digits and - _ . ! * ( ) stay; every other byte becomes % and two lowercase hex digits.
  static std::string UrlEncode(std::string_view text);
};

}  // namespace vastmoor
