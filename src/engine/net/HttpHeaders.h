#pragma once
// Response headers as they arrive line by line from the server. The last response
// wins: a redirect or an interim 100 Continue starts a fresh set.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {

struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using HeaderMap = std::map<std::string, std::string, HeaderNameLess>;

class HttpHeaders {
 public:
  // Feeds one raw line (its CR LF may still be on it). Returns true when the line
  // ends a header block.
  bool addLine(std::string_view line);

  int statusCode() const { return statusCode_; }
  // "HTTP/1.1 404 Not Found" as the server wrote it, trimmed.
  const std::string& statusLine() const { return statusLine_; }
  const HeaderMap& headers() const { return headers_; }
  // Empty when absent. Repeated headers are joined with ", ".
  std::string get(std::string_view name) const;

 private:
  int statusCode_ = 0;
  std::string statusLine_;
  HeaderMap headers_;
  std::string lastName_;  // for obsolete folded continuation lines
};

// Parses "HTTP/x.y NNN reason"; returns 0 for anything else.
int parseStatusCode(std::string_view line);

}  // namespace engine
