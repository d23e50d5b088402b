/*
 * Gives scripts the platform, MD5 digests and Base64 in both directions. The two digest functions
 * share one helper that yields 16 raw bytes, and differ only in how they turn those into text. The
 * Base64 and URL encoders work on bytes and accept any input, while the decoder is strict and
 * throws on text it cannot read.
 */
#include "framework/luaapi/CSGameUtil.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "engine/Application.h"

namespace vastmoor {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789abcdef";

std::array<unsigned char, 16> md5(std::string_view bytes) {
  std::array<unsigned char, 16> out{};
  unsigned int len = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr) || len != out.size())
    throw std::runtime_error("CSGameUtil: MD5 is not available");
  return out;
}

// Returns the 6-bit value of a symbol, or -1 for anything else. '=' also gives -1, so padding in
// the middle of a text is rejected.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

[[noreturn]] void notBase64(const std::string& why) {
  throw std::invalid_argument("GetBytesByBase64Str: the text is not Base64 (" + why + ")");
}

}  // namespace

int CSGameUtil::GetRuntimePlatform() { return static_cast<int>(engine::Application::instance().platform()); }

std::string CSGameUtil::GetDevice() {
  // Platforms not named here, LinuxPlayer among them, report "windows".
  switch (engine::Application::instance().platform()) {
    case engine::RuntimePlatform::IPhonePlayer: return "ios";
    case engine::RuntimePlatform::Android: return "android";
    case engine::RuntimePlatform::WebGLPlayer: return "webgl";
    default: return "windows";
  }
}

std::string CSGameUtil::GetMd5(std::string_view str) {
  std::string out;
  out.reserve(32);
  for (unsigned char b : md5(str)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string CSGameUtil::GetBase64Md5(std::string_view data, bool isEncode) {
  auto digest = md5(data);
  // Encodes the 16 raw digest bytes, not their hex form, so the text has 24 characters and ends in
  // "==". URL encoding turns that ending into "%3d%3d".
  std::string text = Base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return isEncode ? UrlEncode(text) : text;
}

std::string CSGameUtil::Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 16 bytes need 6 groups, so 24 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes are left over. The missing low bits count as zero and '=' fills the group:
  // "M" (77) gives the values 19 and 16, hence "TQ==".
  if (rest) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string CSGameUtil::UrlEncode(std::string_view text) {
  std::string out;
  // The unsigned type matters: a byte above 127 held in a signed char would give a negative index
  // into kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char keep : std::string_view("-_.!*()")) plain = plain || c == static_cast<unsigned char>(keep);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // A space becomes "%20", not '+', and a '+' from Base64 becomes "%2b".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string CSGameUtil::GetBytesByBase64Str(std::string_view data) {
  // White space between the groups is allowed, as line-wrapped Base64 has it.
  std::string text;
  text.reserve(data.size());
  for (char c : data)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
  if (text.size() % 4) notBase64("its length is not a multiple of 4");
  // At most two trailing '=' count as padding; a third stays in the text and fails as a bad
  // character.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned v = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size() - pad; ++i) {
    int s = sextet(text[i]);
    // The position counts from 0 in the text without its white space, so it can be smaller than in
    // the caller's string.
    if (s < 0) notBase64(std::string("bad character at ") + std::to_string(i));
    v = (v << 6) | static_cast<unsigned>(s);
    bits += 6;
    // Only the low bits of v are still pending; older ones shift out harmlessly. For "TQ==", v is
    // 19 * 64 + 16 = 1232 with 12 bits, so 1232 >> 4 gives 77, "M", and the last 4 bits are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace vastmoor
