/*
 * Implements the XXTEA block cipher over 32-bit words, plus a byte form built on it. Bytes are
 * packed into words, enciphered in place as one block, and unpacked again. The byte form carries
 * its own length in the last word, which is how Decrypt knows how much padding to drop.
 */
#include "framework/files/XXTEA.h"

#include <array>
#include <cstddef>

namespace vastmoor {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;
using Key = std::array<std::uint32_t, 4>;

// Little-endian packing; a trailing partial word is zero-filled.
std::vector<std::uint32_t> toWords(const Bytes& bytes, bool withLength) {
  // Rounds up to whole words: 5 bytes give 2 words, and the length makes 3, so Encrypt returns 12
  // bytes.
  const std::size_t n = (bytes.size() + 3) / 4;
  std::vector<std::uint32_t> words(n + (withLength ? 1 : 0), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= std::uint32_t{bytes[i]} << ((i % 4) * 8);
  if (withLength) words[n] = static_cast<std::uint32_t>(bytes.size());
  return words;
}

// The caller must keep count within 4 * words.size(), as there is no bounds check here.
Bytes fromWords(const std::vector<std::uint32_t>& words, std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> ((i % 4) * 8));
  return bytes;
}

Key fixKey(const std::vector<std::uint32_t>& words) {
  Key k{};
  for (std::size_t i = 0; i < k.size() && i < words.size(); ++i) k[i] = words[i];
  return k;
}

Key keyOf(const Bytes& key) { return fixKey(toWords(key, false)); }

// Mixes both neighbours of word p with the round sum and one key word. Shifts bind tighter than ^
// in C++, so the unparenthesized halves group as the algorithm needs.
std::uint32_t mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e, const Key& k) {
  return ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encipher(std::vector<std::uint32_t>& v, const Key& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  std::uint32_t sum = 0;
  std::uint32_t z = v[n - 1];
  // Short blocks get more rounds: 2 words take 6 + 26 = 32, while 53 or more take 6.
  for (std::size_t q = 6 + 52 / n; q > 0; --q) {
    sum += kDelta;
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = 0;
    for (; p < n - 1; ++p) z = v[p] += mx(sum, v[p + 1], z, p, e, k);
    // The last word wraps round to v[0], already changed in this round; decipher therefore has to
    // undo this step first.
    z = v[n - 1] += mx(sum, v[0], z, p, e, k);
  }
}

void decipher(std::vector<std::uint32_t>& v, const Key& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  const std::size_t rounds = 6 + 52 / n;
  // Starts from the sum encipher ended with. The product wraps modulo 2^32 just as the repeated
  // additions did, so the rounds replay exactly backwards.
  std::uint32_t sum = static_cast<std::uint32_t>(rounds) * kDelta;
  std::uint32_t y = v[0];
  for (std::size_t q = rounds; q > 0; --q) {
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = n - 1;
    for (; p > 0; --p) y = v[p] -= mx(sum, y, v[p - 1], p, e, k);
    y = v[0] -= mx(sum, y, v[n - 1], p, e, k);
    sum -= kDelta;
  }
}

}  // namespace

Bytes XXTEA::Encrypt(const Bytes& data, const Bytes& key) {
  if (data.empty()) return data;
  auto words = toWords(data, true);
  encipher(words, keyOf(key));
  return fromWords(words, words.size() * 4);
}

Bytes XXTEA::Decrypt(const Bytes& data, const Bytes& key) {
  if (data.empty()) return data;
  auto words = toWords(data, false);
  decipher(words, keyOf(key));
  const std::size_t m = words.back();
  // Keeps fromWords inside the buffer. A wrong key usually ends here too, since it deciphers the
  // length word to an arbitrary number.
  if (m > words.size() * 4) throw XXTEAError("invalid XXTEA data: length word exceeds body");
  return fromWords(words, m);
}

std::vector<std::uint32_t> XXTEA::Encrypt(std::vector<std::uint32_t> words, const std::vector<std::uint32_t>& key) {
  encipher(words, fixKey(key));
  return words;
}

std::vector<std::uint32_t> XXTEA::Decrypt(std::vector<std::uint32_t> words, const std::vector<std::uint32_t>& key) {
  decipher(words, fixKey(key));
  return words;
}

}  // namespace vastmoor
