/*
 * Sends whole requests through WebRequest to local HTTP peers, to files and to package entries,
 * then compares what the finished request reports with what the other end was set up to send. In
 * the table-driven tests each row is built into a request, set up, passed to the fixture's run,
 * and read back from the pointer run returns. The handler, headers and body have to be in place
 * before the send, since later changes are refused. Local addresses are held to the same status
 * codes, headers and byte counts as HTTP, so much the same checks serve both. Two tests swap a
 * setting that lies outside the request, the package reader or the libcurl file names, and use a
 * scoped object to put it back.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "engine/FileBytes.h"
#include "engine/net/Curl.h"
#include "engine/net/WebForm.h"
#include "engine/net/test/WebRequestFixture.h"

namespace {

using namespace engine;
using namespace engine::nettest;

// Guards: status, body, headers and error text of plain requests come back as the server sent them.
TEST_F(WebRequestThreaded, GetAndHeadReportStatusBodyAndHeaders) {
  struct Case {
    HttpMethod method;
    std::string path;
    long code;
    std::string body;
    WebRequestResult result;
    std::string error;
    // Kept as text because it is compared with the header, not with the bytes received. The HEAD
    // row depends on the difference: Content-Length says 16 while the body is empty and
    // downloadedBytes is 0.
    std::string contentLength;
  };
  const std::vector<Case> cases = {
      {HttpMethod::Get, "/hello.txt", 200, peers->hello, WebRequestResult::Success, "", "16"},
      {HttpMethod::Head, "/hello.txt", 200, "", WebRequestResult::Success, "", "16"},
      {HttpMethod::Get, "/missing.txt", 404, "", WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // run takes ownership and hands the request back once it has ended, so the results must be
    // read from the returned pointer.
    auto req = run(std::make_unique<WebRequest>(peers->nginx.url(c.path), c.method));
    EXPECT_EQ(req->responseCode(), c.code);
    EXPECT_EQ(req->result(), c.result);
    EXPECT_EQ(req->error(), c.error);
    if (c.code == 200) {
      EXPECT_EQ(body(*req), c.body);
      // The lower-case name has to find the header nginx sends as Content-Length, so the lookup
      // ignores case.
      EXPECT_EQ(req->responseHeader("content-length"), c.contentLength);
      EXPECT_EQ(req->responseHeader("Content-Type"), "text/plain");
      EXPECT_EQ(req->responseHeaders().count("Server"), 1u);
      EXPECT_EQ(req->downloadedBytes(), c.body.size());
    } else {
      EXPECT_NE(body(*req).find("404"), std::string::npos);  // nginx's error page still arrives
    }
    // Progress ends at 1 even where no body byte came, as with HEAD, and where the server answered
    // 404.
    EXPECT_EQ(req->downloadProgress(), 1.0f);
  }
}

// Guards: form encodings, raw bodies, content types and custom headers reach the server unchanged.
TEST_F(WebRequestThreaded, BodiesAndHeadersReachTheServer) {
  WebForm urlencoded;
  urlencoded.addField("name", "a b");
  // In the encoded body the space above turns into a plus sign, the characters &=+/ become
  // %26%3D%2B%2F, and the two UTF-8 bytes C3 A9 become %C3%A9, one escape per byte.
  urlencoded.addField("sym", "&=+/\xc3\xa9");
  WebForm multipart;
  multipart.addField("title", "t");
  // The explicit length of 3 is needed because the data starts with a zero byte; built from the
  // bare literal, the string would be empty.
  multipart.addBinaryData("file", std::string("\0\x01\xff", 3), "f.bin");
  // 11 counts the zero byte and the CR LF: 3 + 1 + 5 + 2. A body treated as a C string would stop
  // after "raw", and one treated as text could have its line ending changed.
  const std::string binary = std::string("raw\0bytes\r\n", 11) + patternBytes(300000);

  struct Case {
    std::string name;
    HttpMethod method;
    // The setups capture the forms and the binary body by reference, so those locals have to
    // outlive the table.
    std::function<void(WebRequest&)> setup;
    std::string method_seen;
    std::string contentType;
    std::string body;
    std::string custom;
  };
  const std::vector<Case> cases = {
      {"urlencoded form", HttpMethod::Post, [&](WebRequest& r) { r.setForm(urlencoded); }, "POST",
       "application/x-www-form-urlencoded", "name=a+b&sym=%26%3D%2B%2F%C3%A9", "<none>"},
      {"multipart form", HttpMethod::Post, [&](WebRequest& r) { r.setForm(multipart); }, "POST",
       multipart.contentType(), multipart.body(), "<none>"},
      {"raw post, type from a header", HttpMethod::Post,
       [&](WebRequest& r) {
         // setBody with one argument names no type, so the header set next decides it. The put row
         // below shows that with neither of them the server sees no Content-Type at all.
         r.setBody("{\"a\":1}");
         r.setRequestHeader("Content-Type", "application/json");
         r.setRequestHeader("X-Custom", "v1");
       },
       "POST", "application/json", "{\"a\":1}", "v1"},
      {"raw put without a type", HttpMethod::Put, [&](WebRequest& r) { r.setBody(binary); }, "PUT", "<none>", binary,
       "<none>"},
      {"empty put", HttpMethod::Put, [&](WebRequest& r) { r.setBody("", "text/plain"); }, "PUT", "text/plain", "",
       "<none>"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = std::make_unique<WebRequest>(peers->mini.url("/echo"), c.method);
    c.setup(*req);
    req = run(std::move(req));
    EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
    EXPECT_EQ(req->responseHeader("X-Method"), c.method_seen);
    EXPECT_EQ(req->responseHeader("X-Content-Type"), c.contentType);
    EXPECT_EQ(req->responseHeader("X-Custom"), c.custom);
    EXPECT_EQ(body(*req), c.body);
    // Upload progress has to reach 1 for the empty put as well, where there are no bytes to count.
    EXPECT_EQ(req->uploadProgress(), 1.0f);
  }
  // rfind with start position 0 can match only at the front, which makes this a starts-with test.
  // What follows the prefix is the boundary, whose value is not fixed here.
  ASSERT_TRUE(multipart.contentType().rfind("multipart/form-data; boundary=", 0) == 0);
  // The three bytes must come directly after the blank line that ends the part's headers, which
  // shows that binary data goes in raw, zero byte included.
  EXPECT_NE(multipart.body().find(std::string("filename=\"f.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n") +
                                  std::string("\0\x01\xff", 3)),
            std::string::npos);
}

// Guards: a resumed download asks for the rest with Range and appends it to what is on disk.
TEST_F(WebRequestThreaded, RangeResumeAppendsTheRestOfTheFile) {
  TempDir dir;
  const std::string path = dir.file("data.bin.temp");
  // Offsets 0 to 999 are already on disk, so the first one still wanted is 1000, the number in the
  // Range header.
  dir.write("data.bin.temp", peers->data.substr(0, 1000));
  auto req = std::make_unique<WebRequest>(peers->nginx.url("/data.bin"));
  req->setRequestHeader("Range", "bytes=1000-");
  // The second argument asks the handler to append. Without it the first 1000 bytes would be
  // replaced and the file would lack its beginning.
  req->setDownloadHandler(std::make_shared<DownloadHandlerFile>(path, true));
  req = run(std::move(req));
  EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
  EXPECT_EQ(req->responseCode(), 206);
  // The end offset is inclusive, hence the minus 1: bytes 1000-1048575/1048576.
  EXPECT_EQ(req->responseHeader("Content-Range"),
            "bytes 1000-" + std::to_string(kMiB - 1) + "/" + std::to_string(kMiB));
  // Counts what this transfer brought, 1048576 - 1000 = 1047576 bytes, not the size of the file on
  // disk.
  EXPECT_EQ(req->downloadedBytes(), kMiB - 1000);
  EXPECT_TRUE(readFile(path) == peers->data);

  // Without append the file handler replaces an earlier file.
  auto fresh = std::make_unique<WebRequest>(peers->nginx.url("/hello.txt"));
  // The path still holds the full 1 MiB from above, so finding just the 16 bytes of the greeting
  // shows that the old content was cut off, not merely overwritten at the front.
  fresh->setDownloadHandler(std::make_shared<DownloadHandlerFile>(path));
  fresh = run(std::move(fresh));
  EXPECT_EQ(readFile(path), peers->hello);
}

// Serves "jar:" paths from a map for one test, as the client's package reader does from the package.
struct PackageEntries {
  // The map moves into the reader itself, so lookups do not depend on this object's members. A
  // missing key gives nullopt, which stays distinct from an entry that exists but is empty.
  explicit PackageEntries(std::map<std::string, std::string> entries) {
    setPackageFileReader([entries = std::move(entries)](const std::string& path) -> std::optional<std::string> {
      auto it = entries.find(path);
      return it == entries.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
  }
  // The reader is not tied to a client or request, so it is cleared here; otherwise a later test
  // would still find this one's entries.
  ~PackageEntries() { setPackageFileReader({}); }
};

// Guards: "file://", "jar:" and plain-path addresses are read instead of refused, and answer as a server would:
// 200 with the body, 206 for a range, 416 past the end, the lengths in the headers.
TEST_F(WebRequestThreaded, LocalAddressesAnswerLikeAServer) {
  // The whole address is the map key, so the reader has to be given it unshortened, including the
  // part before the exclamation mark.
  const std::string jar = "jar:file:///app.apk!/assets/res/data.bin";
  PackageEntries package(std::map<std::string, std::string>{{jar, peers->data}});
  const std::string data = peers->root.file("data.bin");
  const std::string size = std::to_string(kMiB);
  struct Case {
    std::string url;
    HttpMethod method;
    std::string range;
    long code;
    std::string body;
    std::string contentLength;
    std::string contentRange;
  };
  // Both spellings of the space, %20 and a plain one, must open the same file. "bytes=-10" means
  // the last ten bytes, offsets 1048566 to 1048575. A range starting at 1048576 begins one past
  // the last offset, so it gets 416 and a Content-Range with a star in place of the offsets.
  const std::vector<Case> cases = {
      {"file://" + data, HttpMethod::Get, "", 200, peers->data, size, ""},
      {"file://localhost" + data, HttpMethod::Get, "", 200, peers->data, size, ""},
      {"file:" + data, HttpMethod::Get, "", 200, peers->data, size, ""},
      {data, HttpMethod::Get, "", 200, peers->data, size, ""},
      {"file://" + peers->root.file("with%20space.txt"), HttpMethod::Get, "", 200, peers->hello, "16", ""},
      {"file://" + peers->root.file("with space.txt"), HttpMethod::Get, "", 200, peers->hello, "16", ""},
      {jar, HttpMethod::Get, "", 200, peers->data, size, ""},
      {"file://" + data, HttpMethod::Head, "", 200, "", size, ""},
      {"file://" + data, HttpMethod::Get, "bytes=1000-", 206, peers->data.substr(1000), std::to_string(kMiB - 1000),
       "bytes 1000-" + std::to_string(kMiB - 1) + "/" + size},
      {jar, HttpMethod::Get, "bytes=0-9", 206, peers->data.substr(0, 10), "10", "bytes 0-9/" + size},
      {jar, HttpMethod::Get, "bytes=-10", 206, peers->data.substr(kMiB - 10), "10",
       "bytes " + std::to_string(kMiB - 10) + "-" + std::to_string(kMiB - 1) + "/" + size},
      {"file://" + data, HttpMethod::Get, "bytes=" + size + "-", 416, "", "0", "bytes */" + size},
      // A range a server would ignore gets the whole file.
      {"file://" + data, HttpMethod::Get, "items=0-9", 200, peers->data, size, ""},
      {"file://" + data, HttpMethod::Get, "bytes=0-9,20-29", 200, peers->data, size, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.range);
    auto req = std::make_unique<WebRequest>(c.url, c.method);
    // An empty range means sending no Range header, which differs from sending one with an empty
    // value.
    if (!c.range.empty()) req->setRequestHeader("Range", c.range);
    req = run(std::move(req));
    EXPECT_EQ(req->responseCode(), c.code);
    if (c.code == 416) {
      EXPECT_EQ(req->result(), WebRequestResult::ProtocolError);
      EXPECT_EQ(req->error(), "HTTP/1.1 416 Range Not Satisfiable");
    } else {
      EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
      EXPECT_EQ(req->error(), "");
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of data; the size is
    // shown instead.
    EXPECT_TRUE(body(*req) == c.body) << body(*req).size();
    EXPECT_EQ(req->responseHeader("Content-Length"), c.contentLength);
    EXPECT_EQ(req->responseHeader("Content-Range"), c.contentRange);
    // Bytes delivered, not bytes announced: the HEAD row reports 0 here although its
    // Content-Length is the full size.
    EXPECT_EQ(req->downloadedBytes(), c.body.size());
    EXPECT_EQ(req->downloadProgress(), 1.0f);
  }
}

// Guards: a resumed download from a local address appends the rest, as over HTTP.
TEST_F(WebRequestThreaded, LocalRangeResumeAppendsTheRest) {
  TempDir dir;
  const std::string path = dir.file("data.bin.temp");
  dir.write("data.bin.temp", peers->data.substr(0, 1000));
  auto req = std::make_unique<WebRequest>(peers->fileUrl("data.bin"));
  req->setRequestHeader("Range", "bytes=1000-");
  req->setDownloadHandler(std::make_shared<DownloadHandlerFile>(path, true));
  req = run(std::move(req));
  EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
  // The status matters as much as the content: 206 tells the caller that the bytes start at the
  // requested offset. A whole file appended to the 1000 bytes on disk would come out 1000 bytes
  // too long.
  EXPECT_EQ(req->responseCode(), 206);
  EXPECT_TRUE(readFile(path) == peers->data);
}

// Guards: a chunked response (no length) arrives whole, and redirects follow up to the limit.
TEST_F(WebRequestThreaded, ChunkedBodiesAndRedirects) {
  auto chunked = run(std::make_unique<WebRequest>(peers->mini.url("/chunked")));
  EXPECT_EQ(chunked->result(), WebRequestResult::Success) << chunked->error();
  // The chunk framing is removed before the body is handed over, while the Transfer-Encoding
  // header stays visible.
  EXPECT_EQ(body(*chunked), "first-second-third");
  EXPECT_EQ(chunked->responseHeader("Transfer-Encoding"), "chunked");

  struct Case {
    int limit;
    long code;
    std::string location;
  };
  // With the default limit the final answer is reported, along with its own headers, so Location
  // is empty. With limit 0 the 302 itself is the answer.
  for (auto c : {Case{WebRequest::kDefaultRedirectLimit, 200, ""}, Case{0, 302, "/echo"}}) {
    SCOPED_TRACE(c.limit);
    auto req = std::make_unique<WebRequest>(peers->mini.url("/redirect"));
    req->setRedirectLimit(c.limit);
    req = run(std::move(req));
    // A redirect that is not followed still counts as Success, unlike a 404 or 416, so callers
    // that set a limit of 0 have to look at the response code.
    EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
    EXPECT_EQ(req->responseCode(), c.code);
    EXPECT_EQ(req->responseHeader("Location"), c.location);
  }
}

// Guards: a chunked body reaches an independent HTTP/1.1 parser (node's) whole, also when a
// 307 makes curl rewind and send it again; without the switch the body has a length.
TEST_F(WebRequestThreaded, ChunkedRequestBodiesReachTheServerWhole) {
  WsPeer node;
  ASSERT_TRUE(node.start({"--http-echo"})) << "the node peer did not start (cd tests/peers && npm ci)";
  std::string big(3 * kMiB + 7, '\0');
  // The pattern repeats every 251 bytes. That is a prime, so it does not line up with power-of-two
  // buffers, and a block that is lost, doubled or swapped changes the content instead of going
  // unnoticed.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  struct Case {
    HttpMethod method;
    std::string path, body;
    bool chunked;
  };
  const std::string base = "http://127.0.0.1:" + std::to_string(node.port());
  // The empty body must still go out as chunked, not with a length of 0. Status 307 keeps the
  // method and the body, so that row sends all of the large body again from its first byte.
  for (const auto& c : {Case{HttpMethod::Post, "/echo", big, true}, Case{HttpMethod::Put, "/echo", "small", true},
                        Case{HttpMethod::Post, "/echo", "", true}, Case{HttpMethod::Post, "/redirect307", big, true},
                        Case{HttpMethod::Post, "/echo", "sized", false}}) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.body.size()) + (c.chunked ? " chunked" : ""));
    auto req = std::make_unique<WebRequest>(base + c.path, c.method);
    req->setBody(c.body, "application/octet-stream");
    req->setChunkedTransfer(c.chunked);
    req = run(std::move(req));
    ASSERT_EQ(req->result(), WebRequestResult::Success) << req->error();
    EXPECT_EQ(req->responseHeader("X-Method"), c.method == HttpMethod::Put ? "PUT" : "POST");
    EXPECT_EQ(req->responseHeader("X-Transfer-Encoding"), c.chunked ? "chunked" : "none");
    // A message has either chunked framing or a length, so exactly one of these two headers is
    // expected; the last row sends "sized" and expects "5".
    EXPECT_EQ(req->responseHeader("X-Content-Length"), c.chunked ? "none" : std::to_string(c.body.size()));
    EXPECT_TRUE(body(*req) == c.body) << body(*req).size();
    EXPECT_EQ(req->uploadProgress(), 1.0f);
  }
}

// Guards: every way a request can fail ends it with a clear error instead of a hang or a crash.
TEST_F(WebRequestThreaded, FailuresEndWithClearErrors) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string url;
    std::function<void(WebRequest&)> setup;
    WebRequestResult result;
    std::string error;
    // Placed last with a default so that the rows for GET can leave it out.
    HttpMethod method = HttpMethod::Get;
  };
  // A file that cannot be opened for writing gives DataProcessingError whether the source is local
  // or remote, because the receiving side failed. Sources that cannot be reached or read give
  // ConnectionError. The open fails because the parent folders "no/such" do not exist in the
  // temporary folder.
  const std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(freePort()) + "/", nullptr, WebRequestResult::ConnectionError,
       "Cannot connect to destination host"},
      {"cut short", peers->mini.url("/truncated"), nullptr, WebRequestResult::ConnectionError,
       "Connection closed before the whole body arrived"},
      {"timeout", peers->mini.url("/stall"), [](WebRequest& r) { r.setTimeout(1); }, WebRequestResult::ConnectionError,
       "Request timeout"},
      {"scheme", "ftp://127.0.0.1/x", nullptr, WebRequestResult::ConnectionError, "Unsupported protocol"},
      {"malformed", "http://[::1/", nullptr, WebRequestResult::ConnectionError, "Malformed URL"},
      // Local reads are for addresses the client names itself, never for a server's redirect.
      {"redirect to a local file", peers->mini.url("/redirect-to?" + peers->fileUrl("hello.txt")), nullptr,
       WebRequestResult::ConnectionError, "Unsupported protocol"},
      {"missing local file", peers->fileUrl("missing.txt"), nullptr, WebRequestResult::ConnectionError,
       "Cannot read " + peers->root.file("missing.txt") + ": No such file or directory"},
      {"missing plain path", peers->root.file("missing.txt"), nullptr, WebRequestResult::ConnectionError,
       "Cannot read " + peers->root.file("missing.txt") + ": No such file or directory"},
      {"local folder", peers->fileUrl("folder"), nullptr, WebRequestResult::ConnectionError,
       "Cannot read " + peers->root.file("folder") + ": Is a directory"},
      {"missing package entry", "jar:file:///app.apk!/assets/none", nullptr, WebRequestResult::ConnectionError,
       "Cannot read jar:file:///app.apk!/assets/none: No such file or directory"},
      {"post to a local file", peers->fileUrl("hello.txt"), [](WebRequest& r) { r.setBody("x"); },
       WebRequestResult::ConnectionError, "Cannot send a body to a local address: " + peers->fileUrl("hello.txt"),
       HttpMethod::Post},
      {"local file to an unwritable file", peers->fileUrl("hello.txt"),
       [&](WebRequest& r) { r.setDownloadHandler(std::make_shared<DownloadHandlerFile>(dir.file("no/such/dir"))); },
       WebRequestResult::DataProcessingError,
       "Cannot open file " + dir.file("no/such/dir") + ": No such file or directory"},
      {"unwritable file", peers->nginx.url("/hello.txt"),
       [&](WebRequest& r) { r.setDownloadHandler(std::make_shared<DownloadHandlerFile>(dir.file("no/such/dir"))); },
       WebRequestResult::DataProcessingError,
       "Cannot open file " + dir.file("no/such/dir") + ": No such file or directory"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto req = std::make_unique<WebRequest>(c.url, c.method);
    // A row with nullptr holds an empty std::function, and calling that would throw.
    if (c.setup) c.setup(*req);
    req = run(std::move(req));
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), c.result);
    EXPECT_EQ(req->error(), c.error);
  }
}

// Guards against a missing libcurl crashing requests or emptying a download's file instead of failing each
// network request with the reason, and against local addresses needing libcurl at all.
TEST_F(WebRequestThreaded, WithoutLibcurlNetworkRequestsFailWithTheReason) {
  TempDir dir;
  // Gives the file content that a handler without append would wipe if it opened the file too
  // early.
  dir.write("kept.bin", "kept");
  {
    // The guard limits the swapped file list to this block, even if the block is left early. The
    // empty list in its destructor brings the usual names back, as the request after the block
    // shows.
    struct NoCurl {
      NoCurl() { netdetail::useCurlFiles({"libvastmoor-absent-curl.so.4"}); }
      ~NoCurl() { netdetail::useCurlFiles({}); }
    } noCurl;
    // This has to run before the network requests: an empty curlWhy proves that the local read did
    // not try to load libcurl only while nothing else has tried.
    auto local = run(std::make_unique<WebRequest>(peers->fileUrl("hello.txt")));
    EXPECT_EQ(local->result(), WebRequestResult::Success) << local->error();
    EXPECT_EQ(body(*local), peers->hello);
    EXPECT_EQ(netdetail::curlWhy(), "");  // never asked for

    const std::string why = "libcurl is not available: libvastmoor-absent-curl.so.4: ";
    for (bool toFile : {false, true}) {
      SCOPED_TRACE(toFile);
      auto req = std::make_unique<WebRequest>(peers->nginx.url("/hello.txt"));
      if (toFile) req->setDownloadHandler(std::make_shared<DownloadHandlerFile>(dir.file("kept.bin")));
      req = run(std::move(req));
      EXPECT_EQ(req->result(), WebRequestResult::ConnectionError);
      // Compares the start only, since the text after the file name is the loader's own and
      // differs between systems.
      EXPECT_EQ(req->error().rfind(why, 0), 0u) << req->error();
      EXPECT_EQ(readFile(dir.file("kept.bin")), "kept");
    }
  }
  // The same client opens the real one with its next request.
  auto req = run(std::make_unique<WebRequest>(peers->nginx.url("/hello.txt")));
  // The earlier failure must not be remembered: loading is tried again and the stored reason is
  // empty afterwards.
  EXPECT_EQ(req->result(), WebRequestResult::Success) << req->error();
  EXPECT_EQ(body(*req), peers->hello);
  EXPECT_EQ(netdetail::curlWhy(), "");
}

// Guards: setup that would corrupt the request, or comes too late, is refused loudly.
TEST_F(WebRequestThreaded, MisuseIsRefused) {
  WebRequest req(peers->nginx.url("/hello.txt"));
  // The CR LF in the value would end this header line and start a second one in the request.
  EXPECT_THROW(req.setRequestHeader("X-Evil", "a\r\nInjected: 1"), std::invalid_argument);
  EXPECT_THROW(req.setRequestHeader("Bad Name", "v"), std::invalid_argument);
  EXPECT_THROW(req.setRequestHeader("", "v"), std::invalid_argument);
  // The refused headers leave the request usable. From this call on its setup is fixed, and both
  // another send and a late body throw logic_error.
  auto op = req.send(client);
  EXPECT_THROW(req.send(client), std::logic_error);
  EXPECT_THROW(req.setBody("late"), std::logic_error);
  // The refused calls must not disturb the transfer already under way, which still runs to its
  // end.
  EXPECT_TRUE(queue.runUntil([&] { return op->isDone(); }));
}

// Guards: dropping a running request or the whole client mid-transfer neither crashes nor leaves a request hanging.
TEST_F(WebRequestThreaded, TeardownWhileRunning) {
  // A separate queue and client, so that destroying the client here leaves the fixture's own one
  // running. The queue is declared first and therefore outlives the client that posts to it.
  NetTestQueue q;
  auto c = std::make_unique<WebClient>(q.poster());
  // The stalled address keeps the request running until something ends it, so the drop really
  // happens mid-transfer.
  auto dropped = std::make_unique<WebRequest>(peers->mini.url("/stall"));
  auto dropOp = dropped->send(*c);
  dropped.reset();
  // Checked without running the queue: destroying the request finishes its operation at once, and
  // the operation object stays usable after the request is gone.
  EXPECT_TRUE(dropOp->isDone());

  WebRequest kept(peers->mini.url("/stall"));
  auto op = kept.send(*c);
  int completed = 0;
  op->setCompleted([&] { ++completed; });
  // Here the request outlives its client. The queue is run afterwards so that a completion posted
  // to it can arrive, and the counter shows that the callback came exactly once.
  c.reset();
  EXPECT_TRUE(q.runUntil([&] { return op->isDone(); }));
  EXPECT_EQ(kept.error(), "Request aborted");
  EXPECT_EQ(completed, 1);
}

}  // namespace
