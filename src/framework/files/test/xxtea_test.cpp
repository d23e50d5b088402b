#include "framework/files/XXTEA.h"

#include <gtest/gtest.h>

#include <string>

namespace vastmoor {
namespace {

Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return b;
}

std::string base64(const Bytes& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (i + 1 < in.size()) v |= std::uint32_t{in[i + 1]} << 8;
    if (i + 2 < in.size()) v |= in[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Guards the cipher against drifting from the published XXTEA with its length word.
TEST(XXTEA, MatchesPublishedVector) {
  const Bytes plain = toBytes("Hello World! 你好，中国🇨🇳！");
  const Bytes key = toBytes("1234567890");
  const Bytes cipher = XXTEA::Encrypt(plain, key);
  EXPECT_EQ(base64(cipher), "D4t0rVXUDl3bnWdERhqJmFIanfn/6zAxAY9jD6n9MSMQNoD8TOS4rHHcGuE=");
  EXPECT_EQ(XXTEA::Decrypt(cipher, key), plain);
}

// Guards against lengths that lose or add bytes, at every partial-word size.
TEST(XXTEA, RoundTripsEveryLength) {
  const Bytes key = toBytes("517_tolmar-846");
  for (std::size_t n = 1; n <= 100; ++n) {
    const Bytes plain = pattern(n);
    const Bytes cipher = XXTEA::Encrypt(plain, key);
    EXPECT_EQ(cipher.size(), 4 * ((n + 3) / 4 + 1)) << n;
    EXPECT_NE(cipher, Bytes(cipher.size(), 0)) << n;
    EXPECT_EQ(XXTEA::Decrypt(cipher, key), plain) << n;
  }
  for (std::size_t n = 1; n <= 4; ++n) EXPECT_EQ(XXTEA::Encrypt(pattern(n), key).size(), 8u) << n;
  EXPECT_TRUE(XXTEA::Encrypt({}, key).empty());
  EXPECT_TRUE(XXTEA::Decrypt({}, key).empty());
}

// Guards against a forged length word reading past the deciphered words.
TEST(XXTEA, RejectsLengthWordBeyondBody) {
  const std::vector<std::uint32_t> key{1, 2, 3, 4};
  auto bodyWithLength = [&](std::uint32_t m) {
    const auto words = XXTEA::Encrypt(std::vector<std::uint32_t>{0x64636261, m}, key);
    Bytes b;
    for (std::uint32_t w : words)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return b;
  };
  const Bytes k = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(XXTEA::Decrypt(bodyWithLength(3), k), toBytes("abc"));
  EXPECT_EQ(XXTEA::Decrypt(bodyWithLength(8), k).size(), 8u);
  try {
    XXTEA::Decrypt(bodyWithLength(9), k);
    FAIL() << "no error for a length word past the body";
  } catch (const XXTEAError& e) {
    EXPECT_STREQ(e.what(), "invalid XXTEA data: length word exceeds body");
  }
  EXPECT_THROW(XXTEA::Decrypt(bodyWithLength(0xFFFFFFFF), k), XXTEAError);
}

// Guards against reading past a body whose size is not a whole number of words.
TEST(XXTEA, ToleratesPartialWordBodies) {
  const Bytes key = toBytes("k");
  for (std::size_t n : {1u, 3u, 5u, 6u, 7u, 13u}) {
    try {
      EXPECT_LE(XXTEA::Decrypt(pattern(n), key).size(), 4 * ((n + 3) / 4)) << n;
    } catch (const XXTEAError&) {
    }
  }
}

// Guards the key rule: short keys are zero-padded to 16 bytes, long ones cut to 16.
TEST(XXTEA, PadsAndTruncatesKeys) {
  const Bytes plain = pattern(30);
  const Bytes sixteen = toBytes("0123456789abcdef");
  struct Case {
    Bytes key;
    Bytes same;
  } cases[] = {
      {{}, Bytes(16, 0)},
      {toBytes("abc"), {'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {toBytes("517_tolmar-846"), {'5', '1', '7', '_', 't', 'o', 'l', 'm', 'a', 'r', '-', '8', '4', '6', 0, 0}},
      {toBytes("0123456789abcdefXYZ-and-more"), sixteen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XXTEA::Encrypt(plain, c.key), XXTEA::Encrypt(plain, c.same)) << c.key.size();
    EXPECT_EQ(XXTEA::Decrypt(XXTEA::Encrypt(plain, c.key), c.same), plain) << c.key.size();
  }
  EXPECT_NE(XXTEA::Encrypt(plain, toBytes("abc")), XXTEA::Encrypt(plain, toBytes("abd")));
}

// Guards the word cipher: fewer than 2 words pass through, the key words pad and cut,
// and the byte form is the word cipher over data words plus the length word.
TEST(XXTEA, WordArrayForm) {
  const std::vector<std::uint32_t> key{0x01234567, 0x89abcdef};
  EXPECT_TRUE(XXTEA::Encrypt(std::vector<std::uint32_t>{}, key).empty());
  EXPECT_EQ(XXTEA::Encrypt(std::vector<std::uint32_t>{42}, key), std::vector<std::uint32_t>{42});
  EXPECT_EQ(XXTEA::Decrypt(std::vector<std::uint32_t>{42}, key), std::vector<std::uint32_t>{42});

  const std::vector<std::uint32_t> words{0x04030201, 0x08070605, 0x0c0b0a09, 7};
  const auto cipher = XXTEA::Encrypt(words, key);
  EXPECT_NE(cipher, words);
  EXPECT_EQ(XXTEA::Decrypt(cipher, key), words);
  EXPECT_EQ(XXTEA::Encrypt(words, {0x01234567, 0x89abcdef, 0, 0}), cipher);
  EXPECT_EQ(XXTEA::Encrypt(words, {1, 2, 3, 4, 99}), XXTEA::Encrypt(words, {1, 2, 3, 4}));

  const Bytes keyBytes = {0x67, 0x45, 0x23, 0x01, 0xef, 0xcd, 0xab, 0x89};
  const Bytes asBytes = XXTEA::Encrypt(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, keyBytes);
  Bytes expected;
  for (std::uint32_t w : XXTEA::Encrypt(std::vector<std::uint32_t>{0x04030201, 0x08070605, 0x0c0b0a09, 12}, key))
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  EXPECT_EQ(asBytes, expected);
}

}  // namespace
}  // namespace vastmoor
