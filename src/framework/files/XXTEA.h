#pragma once
// XXTEA (Corrected Block TEA, Wheeler and Needham): the cipher of signed Lua files.
// The byte form appends the plain length as a last word before enciphering, so a
// body of n bytes becomes 4 * (ceil(n / 4) + 1) bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vastmoor {

// Raw file and key bytes, the one byte type of the Lua file codecs.
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Raised by Decrypt when the data cannot be an enciphered body.
class XXTEAError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XXTEA {
 public:
  // Empty data is returned as is. Keys shorter than 16 bytes are zero-padded,
  // longer ones contribute only their first 16 bytes.
  static Bytes Encrypt(const Bytes& data, const Bytes& key);
  // Throws XXTEAError when the length word exceeds the bytes the body holds.
  static Bytes Decrypt(const Bytes& data, const Bytes& key);

  // The word cipher itself; fewer than 2 words are returned unchanged. The key
  // words are padded with zeros or truncated to 4.
  static std::vector<std::uint32_t> Encrypt(std::vector<std::uint32_t> words, const std::vector<std::uint32_t>& key);
  static std::vector<std::uint32_t> Decrypt(std::vector<std::uint32_t> words, const std::vector<std::uint32_t>& key);
};

}  // namespace vastmoor
