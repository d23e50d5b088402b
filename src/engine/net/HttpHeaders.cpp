/*
 * Turns raw response lines into a status and a set of headers. addLine() first tries
 * parseStatusCode(), and a hit discards what came before. Other lines are split at the first colon
 * or joined to the previous header. The map's ordering ignores case, so lookups and repeats match
 * whatever spelling the server used.
 */
#include "engine/net/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

// In "HTTP/1.1 404 Not Found" the space is at index 8, the digits at 9-11, and index 12 must be a
// space, a CR or the end. "HTTP/1.1 2000" therefore gives 0.
int parseStatusCode(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return 0;
  auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int code = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r') return 0;
  return code;
}

bool HttpHeaders::addLine(std::string_view raw) {
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return true;
  if (int code = parseStatusCode(line)) {
    statusCode_ = code;
    statusLine_ = std::string(trim(line));
    headers_.clear();
    lastName_.clear();
    return false;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // lastName_ is empty right after a status line, so a folded line with no header before it
    // finds no entry and is dropped.
    auto it = headers_.find(lastName_);
    if (it != headers_.end()) {
      auto more = trim(line);
      if (!more.empty()) {
        if (!it->second.empty()) it->second += ' ';
        it->second += more;
      }
    }
    return false;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;  // not a header; ignored
  std::string name(trim(line.substr(0, colon)));
  if (name.empty()) return false;
  std::string value(trim(line.substr(colon + 1)));
  // When the name is already present, try_emplace changes nothing, so the first spelling of the
  // name stays as the key.
  auto [it, fresh] = headers_.try_emplace(name, value);
  if (!fresh) {
    it->second += ", ";
    it->second += value;
  }
  lastName_ = std::move(name);
  return false;
}

std::string HttpHeaders::get(std::string_view name) const {
  auto it = headers_.find(std::string(name));
  return it == headers_.end() ? std::string() : it->second;
}

}  // namespace engine
