#include "host/OpenWeb.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/Log.h"

extern char** environ;

namespace host {
namespace {

bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool IsWebUrl(const std::string& url) {
  size_t rest = 0;
  if (startsWithNoCase(url, "http://"))
    rest = 7;
  else if (startsWithNoCase(url, "https://"))
    rest = 8;
  else
    return false;
  if (url.size() == rest) return false;  // no host
  // A browser given a line break or a NUL would see some other URL than the one checked.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool OpenWeb(const std::string& url) {
  if (!IsWebUrl(url)) {
    engine::Log::warning("openWeb: refused, not an http or https URL: " + url.substr(0, 200));
    return false;
  }
  // A leading "-" cannot happen (the scheme comes first), so xdg-open cannot take it as an option.
  char program[] = "xdg-open";
  std::string arg = url;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    engine::Log::warning(std::string("openWeb: cannot start xdg-open: ") + std::strerror(rc));
    return false;
  }
  engine::Log::info("openWeb: " + url);
  // Reaped off the main thread so that a browser that lingers holds nothing up.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace host
