#pragma once
// The two on-disk forms of packaged Lua sources: scrambled (the first bytes
// combined with the scrambling key) and signed (signature + XXTEA body).
#include <cstdint>
#include <span>

#include "framework/files/XXTEA.h"

namespace vastmoor {

class LuaCodec {
 public:
  // The scrambled prefix: only this many bytes are touched, so reading stays cheap.
  static constexpr std::size_t kScrambledBytes = 20;

  // Byte i < min(size, 20) ^= key[i % key.size()], in place; applying it twice
  // restores the input. An empty key leaves the bytes as they are.
  static void scramble(Bytes& bytes, std::span<const std::uint8_t> key);

  // When data is at least as long as sign and begins with it, the rest deciphered
  // with key; otherwise (an empty sign included) data unchanged. Throws XXTEAError
  // for a signed body that does not decipher.
  static Bytes readSigned(const Bytes& data, const Bytes& sign, const Bytes& key);
  // sign followed by the enciphered plain text.
  static Bytes writeSigned(const Bytes& plain, const Bytes& sign, const Bytes& key);
};

}  // namespace vastmoor
