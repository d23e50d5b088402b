/*
 * Turns clip-table text into a map from clip key to range and loop flag. Lines and '|' fields are
 * cut as views into the caller's buffer, so text is copied only for a stored key or a message. A
 * bad number or loop flag raises one exception type, which the parser either lets out or turns
 * into a message plus a partial table.
 */
#include "framework/anim/AnimationData.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace vastmoor {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    // A separator at the very end leaves an empty last piece, and empty input gives one empty
    // piece, so the result always has at least one.
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

[[noreturn]] void bad(int line, const std::string& what) {
  throw std::invalid_argument("clip table line " + std::to_string(line) + ": " + what);
}

float number(std::string_view field, int line, const char* which) {
  std::string_view t = trim(field);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars takes no leading '+', hence the strip above, and stops at the first character it
  // can't use, so the end check rejects "1.5x"; it does read "inf" and "nan", which isfinite turns
  // away.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
    bad(line, std::string(which) + " \"" + std::string(field) + "\" is not a decimal number");
  return v;
}

}  // namespace

std::string ClipKey(std::string_view fullName) {
  const auto pieces = split(fullName, '_');
  if (pieces.size() < 3) return {};
  std::string key(pieces[2]);
  for (std::size_t i = 3; i < pieces.size(); ++i) {
    key += '_';
    key += pieces[i];
  }
  return key;
}

AnimationTable ParseAnimationTable(std::string_view text) { return ParseClipTable(text, false, nullptr); }

AnimationTable ParseClipTable(std::string_view text, bool wholeName, std::string* error) {
  AnimationTable table;
  int lineNo = 0;
  for (std::string_view line : split(text, '\n')) {
    ++lineNo;
    const auto f = split(line, '|');
    if (f.size() <= 3) continue;
    AnimationData d;
    try {
      d.startNum = number(f[1], lineNo, "start");
      d.endNum = number(f[2], lineNo, "end");
      // The trim also drops the '\r' that a CRLF file leaves on the last field.
      const std::string_view loop = trim(f[3]);
      if (equalsNoCase(loop, "true"))
        d.isLoop = true;
      else if (equalsNoCase(loop, "false"))
        d.isLoop = false;
      else
        bad(lineNo, "loop flag \"" + std::string(f[3]) + "\" is neither True nor False");
    } catch (const std::invalid_argument& e) {
      if (!error) throw;
      *error = e.what();
      return table;
    }
    // With ClipKey, names of fewer than three pieces all land on the key "", the last one winning.
    table[wholeName ? std::string(f[0]) : ClipKey(f[0])] = d;
  }
  return table;
}

}  // namespace vastmoor
