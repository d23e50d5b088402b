// FunctionUtil's requests (through C_WebRequest) and the device benchmark.
#include <string>
#include <utility>

#include "engine/Log.h"
#include "engine/net/WebForm.h"
#include "framework/diag/GameDebug.h"
#include "framework/diag/PerformanceTest.h"
#include "framework/luaapi/FunctionUtilFiles.h"
#include "framework/net/C_WebRequest.h"

namespace vastmoor {

namespace {

// Hands form POSTs, POSTs and PUTs with headers to the C_WebRequest instance, and starts the
// benchmark. Each request looks the instance up anew through helper, which logs an error naming
// the calling function when there is none. In that case nothing is sent, and neither success nor
// fail is run from here.
C_WebRequest* helper(const char* fn) {
  C_WebRequest* web = C_WebRequest::Instance().get();
  if (!web) engine::Log::error(std::string("FunctionUtil.") + fn + ": no C_WebRequest to send the request with");
  return web;
}

}  // namespace

void FunctionUtilFiles::RequestByPost(const std::string& url, const std::vector<std::string>& vals,
                                      NameCallback success, NameCallback fail) {
  engine::WebForm form;
  // Testing i + 1 drops a name without a value and copes with an empty list: {"a", "1", "b"} adds
  // a=1 and ignores b.
  for (std::size_t i = 0; i + 1 < vals.size(); i += 2) form.addField(vals[i], vals[i + 1]);
  if (auto* web = helper("RequestByPost")) web->Post(url, std::move(form), std::move(success), std::move(fail));
}

void FunctionUtilFiles::RequestByPostWithHead(const std::string& url, const std::vector<std::string>& heads,
                                              const std::string& data, NameCallback success, NameCallback fail) {
  GameDebug::Log(data);
  if (auto* web = helper("RequestByPostWithHead"))
    web->PostWithHead(url, heads, data, std::move(success), std::move(fail));
}

void FunctionUtilFiles::RequestByPutWithHead(const std::string& url, const std::vector<std::string>& heads, Bytes data,
                                             Callback success, NameCallback fail) {
  // Logs the size in place of the content, as "byte[3]" for three bytes. It must come before the
  // move below, which empties data.
  GameDebug::Log("byte[" + std::to_string(data.size()) + "]");
  if (auto* web = helper("RequestByPutWithHead"))
    web->PutWithHead(url, heads, std::move(data), std::move(success), std::move(fail));
}

void FunctionUtilFiles::PerformanceTest(const std::string& ab, const std::string& res, int count,
                                        std::function<void(float)> callback) {
  // The namespace is spelled out because inside this member the bare name PerformanceTest means
  // the member itself.
  vastmoor::PerformanceTest::Start(ab, res, count, std::move(callback));
}

}  // namespace vastmoor
