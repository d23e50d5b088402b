// XXTEA and the signed-file reader on arbitrary bytes: bad bodies must end in
// XXTEAError, never a crash, and enciphering must always round-trip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/files/LuaCodec.h"

using vastmoor::Bytes;
using vastmoor::LuaCodec;
using vastmoor::XXTEA;
using vastmoor::XXTEAError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Two header bytes choose the key and signature lengths, and whether the body
  // starts with the signature (signed path) or follows it (mostly unsigned path).
  const std::size_t keyLen = std::min<std::size_t>(data[0] & 31, size - 2);
  const std::size_t signLen = std::min<std::size_t>(data[1] & 7, size - 2 - keyLen);
  const bool bodyHasSign = (data[1] & 8) != 0;
  const std::uint8_t* p = data + 2;
  const Bytes key(p, p + keyLen);
  const Bytes sign(p + keyLen, p + keyLen + signLen);
  const Bytes body(p + keyLen + (bodyHasSign ? 0 : signLen), data + size);

  try {
    (void)XXTEA::Decrypt(body, key);
  } catch (const XXTEAError&) {
  }
  try {
    (void)LuaCodec::readSigned(body, sign, key);
  } catch (const XXTEAError&) {
  }
  if (XXTEA::Decrypt(XXTEA::Encrypt(body, key), key) != body) std::abort();
  if (LuaCodec::readSigned(LuaCodec::writeSigned(body, sign, key), sign, key) != body && !sign.empty()) std::abort();
  Bytes scrambled = body;
  LuaCodec::scramble(scrambled, key);
  LuaCodec::scramble(scrambled, key);
  if (scrambled != body) std::abort();
  return 0;
}
