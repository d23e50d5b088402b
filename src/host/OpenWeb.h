#pragma once
// Opens a web page in the system browser: "xdg-open" found on PATH, started without a shell
// with the URL as its one argument, so nothing in the URL is ever interpreted.
#include <string>

namespace host {

// Only http:// and https:// URLs without control characters are opened; anything else is
// refused with a log line. Returns whether the browser was started (not whether the page
// loaded). The child is reaped in the background.
bool OpenWeb(const std::string& url);

// Whether OpenWeb would accept the URL.
bool IsWebUrl(const std::string& url);

}  // namespace host
