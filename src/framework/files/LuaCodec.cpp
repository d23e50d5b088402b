/*
 * Applies and removes two packagings of Lua bytes: a keyed XOR over the leading bytes, and a
 * signature in front of an XXTEA body, which readSigned matches and strips before deciphering.
 */
#include "framework/files/LuaCodec.h"

#include <algorithm>

namespace vastmoor {

void LuaCodec::scramble(Bytes& bytes, std::span<const std::uint8_t> key) {
  if (key.empty()) return;
  const std::size_t n = std::min(bytes.size(), kScrambledBytes);
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= key[i % key.size()];
}

Bytes LuaCodec::readSigned(const Bytes& data, const Bytes& sign, const Bytes& key) {
  // The size test must precede std::equal, which would otherwise read past the end of shorter
  // data.
  if (sign.empty() || data.size() < sign.size() || !std::equal(sign.begin(), sign.end(), data.begin())) return data;
  const Bytes body(data.begin() + static_cast<std::ptrdiff_t>(sign.size()), data.end());
  return XXTEA::Decrypt(body, key);
}

Bytes LuaCodec::writeSigned(const Bytes& plain, const Bytes& sign, const Bytes& key) {
  Bytes out = sign;
  const Bytes body = XXTEA::Encrypt(plain, key);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace vastmoor
