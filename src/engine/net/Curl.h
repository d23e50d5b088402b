#pragma once
// libcurl is opened the first time a request goes to the network, so runs that never ask for
// one (and those that only read local files through a request) never load it and the dozens
// of libraries it brings. Its types and macros come from its headers as usual; its functions
// only through this table.
#include <curl/curl.h>

#include <initializer_list>
#include <string>

#include "engine/platform/SharedLibrary.h"

// clang-format off
#define VM_CURL_FUNCTIONS(X)                                                                                  \
  X(curl_global_init) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)                      \
  X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo) X(curl_easy_pause)         \
  X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle) X(curl_multi_remove_handle)              \
  X(curl_multi_perform) X(curl_multi_info_read) X(curl_multi_poll) X(curl_multi_wakeup)
// clang-format on

namespace engine::netdetail {

struct CurlApi {
  VM_CURL_FUNCTIONS(VM_SHARED_FUNCTION_FIELD)
  CURLcode init = CURLE_FAILED_INIT;  // what curl_global_init said
};

// libcurl's functions, opened and globally initialised on the first call (from any thread);
// null when libcurl cannot be opened or initialised, and then curlWhy() says why
// ("libcurl is not available: ...").
const CurlApi* curlApi();
std::string curlWhy();

// Tests: the table comes from these files from now on (a file that does not exist stands for
// libcurl not being installed); an empty list goes back to libcurl's own. Call it while no
// request is on its way.
void useCurlFiles(std::initializer_list<const char*> files);

}  // namespace engine::netdetail
