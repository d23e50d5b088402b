#include "engine/net/Curl.h"

#include <atomic>

namespace engine::netdetail {
namespace {

// libcurl's file has kept its ".so.4" from 7.16 through every 8.x; the headers carry no
// number for it, so the check below stops a build against a release that may have moved on.
static_assert(LIBCURL_VERSION_MAJOR == 7 || LIBCURL_VERSION_MAJOR == 8, "libcurl's file is libcurl.so.4");
constexpr const char* kCurlFile = "libcurl.so.4";

platform::LibrarySlot& slot() {
  static platform::LibrarySlot s{"libcurl", {kCurlFile}};
  return s;
}
std::atomic<int> g_initFailure{CURLE_OK};  // what a failed curl_global_init said

platform::SharedLibrary& library() { return slot().get(); }

const CurlApi* table() {
  return library().table<CurlApi>([](platform::SharedLibrary& l, CurlApi& t) {
    VM_CURL_FUNCTIONS(VM_SHARED_FUNCTION_BIND)
    // Not thread-safe in older libcurls: it runs here, once, before any other call can.
    if (!l.why().empty()) return;  // a function is missing: the table is not made
    t.init = t.curl_global_init(CURL_GLOBAL_DEFAULT);
    if (t.init != CURLE_OK) g_initFailure.store(t.init);
  });
}

}  // namespace

const CurlApi* curlApi() {
  const CurlApi* t = table();
  return t && t->init == CURLE_OK ? t : nullptr;
}

std::string curlWhy() {
  // Never opens the library itself: empty while no request asked for it.
  platform::SharedLibrary& l = library();
  if (!l.why().empty()) return l.why();
  if (int code = g_initFailure.load(); code != CURLE_OK)
    return "libcurl is not available: curl_global_init failed with code " + std::to_string(code);
  return "";
}

void useCurlFiles(std::initializer_list<const char*> files) { slot().use(files); }

}  // namespace engine::netdetail
