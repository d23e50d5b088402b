#include "framework/files/LuaCodec.h"

#include <gtest/gtest.h>

namespace vastmoor {
namespace {

const Bytes kKey = toBytes("Vm7!qR2#tK9pX");

Bytes source(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + i % 26);
  return b;
}

// Guards the scrambled prefix: short files change entirely, longer ones only in their
// first 20 bytes, the key wraps at its length, and scrambling twice restores the file.
TEST(LuaCodec, ScramblesFirstTwentyBytes) {
  for (std::size_t n : {0u, 5u, 20u, 100u}) {
    const Bytes plain = source(n);
    Bytes b = plain;
    LuaCodec::scramble(b, kKey);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t want = i < 20 ? static_cast<std::uint8_t>(plain[i] ^ kKey[i % 13]) : plain[i];
      EXPECT_EQ(b[i], want) << n << " byte " << i;
    }
    LuaCodec::scramble(b, kKey);
    EXPECT_EQ(b, plain) << n;
  }
  Bytes b = source(8);
  LuaCodec::scramble(b, {});
  EXPECT_EQ(b, source(8));
}

// Guards the signed reader: only a file that starts with the whole signature is
// deciphered; anything else, and any file when no signature is set, passes through.
TEST(LuaCodec, ReadsSignedFilesOnly) {
  const Bytes sign = toBytes("quorin");
  const Bytes key = toBytes("517_tolmar-846");
  const Bytes plain = toBytes("print_debug('signed')");
  const Bytes file = LuaCodec::writeSigned(plain, sign, key);
  ASSERT_EQ(Bytes(file.begin(), file.begin() + 6), sign);
  EXPECT_EQ(Bytes(file.begin() + 6, file.end()), XXTEA::Encrypt(plain, key));
  EXPECT_EQ(LuaCodec::readSigned(file, sign, key), plain);

  for (std::size_t i = 0; i < sign.size(); ++i) {
    Bytes other = file;
    other[i] ^= 0x20;
    EXPECT_EQ(LuaCodec::readSigned(other, sign, key), other) << "position " << i;
  }
  for (const Bytes& shortFile : {Bytes{}, toBytes("quori"), toBytes("q")})
    EXPECT_EQ(LuaCodec::readSigned(shortFile, sign, key), shortFile);
  EXPECT_EQ(LuaCodec::readSigned(file, {}, {}), file);
  EXPECT_EQ(LuaCodec::readSigned(plain, sign, key), plain);
  EXPECT_TRUE(LuaCodec::readSigned(sign, sign, key).empty());
}

// Guards against a signed file with a broken body being returned as source.
TEST(LuaCodec, ReportsBrokenSignedBody) {
  const Bytes sign = toBytes("quorin");
  Bytes file = LuaCodec::writeSigned(toBytes("return 1"), sign, toBytes("517_tolmar-846"));
  EXPECT_THROW(LuaCodec::readSigned(file, sign, toBytes("another key")), XXTEAError);
}

}  // namespace
}  // namespace vastmoor
