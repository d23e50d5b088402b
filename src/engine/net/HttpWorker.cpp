/*
 * Carries out transfers on the thread that calls run(), while other threads only queue commands
 * under mutex_ and wake it. begin() sends a network address to libcurl's multi handle and a local
 * one to beginLocal(), whose bytes pumpLocal() then moves. Both routes feed the same onHeader()
 * and onWrite() callbacks, which publish progress through Transfer::update(). A transfer that ends
 * by itself leaves active_ and goes through finish(), which settles the result, releases the
 * resources and reports last. active_ owns a reference to each running transfer, which keeps the
 * raw pointers held by libcurl valid.
 */
#include "engine/net/HttpWorker.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/FileBytes.h"
#include "engine/net/Curl.h"
#include "engine/net/HttpTransfer.h"

namespace engine::netdetail {
namespace {

// Large reads keep a fast local server from being throttled by per-call overhead.
constexpr long kReceiveBuffer = 256 * 1024;
// With pieces of kReceiveBuffer bytes, one local transfer moves at most 16 x 256 KiB = 4 MiB
// before the other transfers and new commands get their turn.
constexpr int kLocalPiecesPerTurn = 16;

Transfer& of(void* userdata) { return *static_cast<Transfer*>(userdata); }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only `s` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// "%20" and the like decoded; a broken escape stays as it is.
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the string, so a trailing "%2" is copied as it is. The isxdigit
    // checks also keep std::stoi from throwing.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Both ends are inclusive, so the length is last - first + 1. The two positions mean something
// only while `satisfiable` is true.
struct ByteRange {
  bool satisfiable = true;
  uint64_t first = 0, last = 0;
};

// The whole text has to be digits: a sign, trailing characters or a value too large for 64 bits
// makes it fail.
bool parseNumber(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// "bytes=a-", "bytes=a-b" or "bytes=-n" against `size` bytes (not 0); none for a value a
// server ignores (another unit, several ranges, nonsense), which then gets the whole file.
std::optional<ByteRange> parseRange(std::string_view value, uint64_t size) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (!startsWithNoCase(value, "bytes=")) return std::nullopt;
  value.remove_prefix(6);
  auto dash = value.find('-');
  if (dash == std::string_view::npos || value.find(',') != std::string_view::npos) return std::nullopt;
  std::string_view a = value.substr(0, dash), b = value.substr(dash + 1);
  ByteRange r;
  uint64_t n = 0;
  // A suffix range counts from the end: "bytes=-200" of 1000 bytes becomes 800-999. A suffix as
  // long as the file or longer takes all of it, and one of 0 bytes cannot be satisfied.
  if (a.empty()) {
    if (!parseNumber(b, n)) return std::nullopt;
    if (n == 0) return ByteRange{false, 0, 0};
    r.first = n >= size ? 0 : size - n;
    r.last = size - 1;
    return r;
  }
  if (!parseNumber(a, r.first)) return std::nullopt;
  r.last = size - 1;
  // An end past the file is cut to its last byte, so "bytes=500-2000" of 1000 bytes becomes
  // 500-999. An end before the start makes the whole value ignored.
  if (!b.empty()) {
    if (!parseNumber(b, n) || n < r.first) return std::nullopt;
    r.last = std::min(n, size - 1);
  }
  // Positions count from 0, so "bytes=1000-" of 1000 bytes already starts beyond the last one.
  if (r.first >= size) r.satisfiable = false;
  return r;
}

// A regular file opened for reading; a path whose escapes were kept ("%20") is tried decoded.
std::FILE* openLocalFile(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  // The name as written wins. Decoding is tried only when no such file exists, so a file whose
  // real name contains "%20" can still be opened.
  if (!f && errno == ENOENT && path.find('%') != std::string::npos) {
    std::string decoded = percentDecoded(path);
    if (decoded != path) f = std::fopen(decoded.c_str(), "rbe");
    // The second fopen may have left another errno; the caller is told that the path was not
    // found.
    if (!f) errno = ENOENT;
  }
  if (!f) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // fopen can succeed on a directory when reading, so the type is checked on the open file rather
  // than left to the first read.
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    std::fclose(f);
    return nullptr;
  }
  return f;
}


// The final status: curl's, or the one a local answer made up.
long statusOf(Transfer& t) {
  // A local transfer has no easy handle to ask. Its status is 0 if it failed before beginLocal()
  // made up an answer.
  if (t.local) return t.parser.statusCode();
  long code = 0;
  t.curl->curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Records the body length once; the caller holds t.mutex. It waits for the first body block or the
// end, not the headers, and leaves contentLength empty when libcurl reports -1 for an unknown
// length.
void announce(Transfer& t, TransferShared& s) {
  if (t.announced) return;
  t.announced = true;
  if (t.local) {
    s.contentLength = t.localLength;
    return;
  }
  curl_off_t length = -1;
  if (t.curl->curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    s.contentLength = static_cast<uint64_t>(length);
}

// Publishes headers only when the blank line closes a block, so the main thread never sees half a
// set. libcurl takes a return value other than `length` as a failure.
size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  size_t length = size * count;
  if (t.parser.addLine({data, length})) {
    t.update([&](TransferShared& s) {
      s.code = t.parser.statusCode();
      s.headers = t.parser.headers();
      s.statusLine = t.parser.statusLine();
      s.headersChanged = true;
    });
  }
  return length;
}

constexpr const char* kStoppedByHandler = "Download stopped by its handler";

// Tells the sink once what answer the body belongs to; the caller holds sinkMutex.
bool respond(Transfer& t) {
  if (t.responded) return true;
  // Set before the call, so a handler that refuses the response is not asked a second time.
  t.responded = true;
  return t.sink->onResponseWorker(statusOf(t), t.parser.headers());
}

// The handler writes the blocks here; only their sizes travel to the main thread.
size_t handOver(Transfer& t, const char* data, size_t length) {
  // Must not be 0, or the loops below would never advance. With the default of 204800, a piece of
  // 262144 bytes is handed over as 204800 and then 57344.
  const size_t block = t.config.blockSize;
  {
    std::lock_guard lock(t.sinkMutex);
    // A write callback stops the transfer by returning a count other than `length`. For an empty
    // block 0 would mean success, hence the 1. The same pair is used in onWrite().
    if (!t.sink) return length ? 0 : 1;
    bool ok = respond(t);
    for (size_t at = 0; ok && at < length; at += block)
      ok = t.sink->onDataWorker(data + at, std::min(block, length - at));
    if (!ok) {
      t.writeError = kStoppedByHandler;
      return length ? 0 : 1;
    }
  }
  // The sizes are reported only after the handler took every block, and after sinkMutex was let
  // go, so the two mutexes are not held together here.
  t.update([&](TransferShared& s) {
    announce(t, s);
    for (size_t at = 0; at < length; at += block) s.blocks.push_back(std::min(block, length - at));
    s.downloaded += length;
  });
  return length;
}

size_t onWrite(char* data, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  size_t length = size * count;
  if (t.cancelled.load()) return length ? 0 : 1;
  switch (t.config.kind) {
    case DownloadHandler::Kind::File:
      if (std::fwrite(data, 1, length, t.file) != length) {
        t.writeError = "Cannot write file " + t.config.filePath + ": " + std::strerror(errno);
        return length ? 0 : 1;
      }
      break;
    case DownloadHandler::Kind::Buffer: t.buffer.append(data, length); break;
    case DownloadHandler::Kind::Script: {
      if (t.config.workerWrites) return handOver(t, data, length);
      bool pause = false;
      t.update([&](TransferShared& s) {
        announce(t, s);
        // Pausing leaves the block unconsumed and uncounted, and it is offered again after a
        // resume. An empty `pending` takes a block of any size; otherwise one larger than
        // maxPending would pause forever. `paused` is set under the same lock as the test, so a
        // drain cannot empty `pending` between the two.
        if (!s.pending.empty() && s.pending.size() + length > t.config.maxPending) {
          s.paused = pause = true;
          return;
        }
        s.pending.append(data, length);
        s.downloaded += length;
      });
      return pause ? CURL_WRITEFUNC_PAUSE : length;
    }
  }
  t.update([&](TransferShared& s) {
    announce(t, s);
    s.downloaded += length;
  });
  return length;
}

// A nonzero return makes libcurl abort, which is how a cancelled transfer stops even when no data
// arrives. The count of received bytes is ignored because onWrite() keeps its own.
int onProgress(void* userdata, curl_off_t downloadTotal, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
  Transfer& t = of(userdata);
  if (t.cancelled.load()) return 1;
  // Called often while idle; only a change is worth a drain.
  auto dt = static_cast<uint64_t>(downloadTotal), ut = static_cast<uint64_t>(uploadTotal),
       up = static_cast<uint64_t>(uploaded);
  if (dt == t.lastDownloadTotal && ut == t.lastUploadTotal && up == t.lastUploaded) return 0;
  t.lastDownloadTotal = dt;
  t.lastUploadTotal = ut;
  t.lastUploaded = up;
  // curl knows no total for a chunked body; we do.
  if (t.config.chunked && ut == 0) ut = t.config.body.size();
  t.update([&](TransferShared& s) {
    s.downloadTotal = dt;
    s.uploadTotal = ut;
    s.uploaded = up;
  });
  return 0;
}

// A chunked body is handed to curl piece by piece; a redirect or retry rewinds it.
size_t onReadBody(char* out, size_t size, size_t count, void* userdata) {
  Transfer& t = of(userdata);
  if (t.cancelled.load()) return CURL_READFUNC_ABORT;
  const std::string& body = t.config.body;
  // Once the body has gone out this is 0, which tells libcurl that the upload is over. The
  // subtraction cannot wrap, because onSeekBody() refuses offsets past the end.
  size_t n = std::min(size * count, body.size() - t.bodySent);
  std::memcpy(out, body.data() + t.bodySent, n);
  t.bodySent += n;
  return n;
}

int onSeekBody(void* userdata, curl_off_t offset, int origin) {
  Transfer& t = of(userdata);
  if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > t.config.body.size())
    return CURL_SEEKFUNC_CANTSEEK;
  t.bodySent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// `curl` is null when a local transfer fails with a code of its own and libcurl was never opened.
std::string describe(CURLcode code, const char* detail, const CurlApi* curl) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
    case CURLE_URL_MALFORMAT: return "Malformed URL";
    case CURLE_PARTIAL_FILE: return "Connection closed before the whole body arrived";
    default: break;
  }
  // Codes without a fixed text above use libcurl's own wording, with the error buffer's detail in
  // brackets when there is one.
  std::string text = curl ? curl->curl_easy_strerror(code) : "Transfer failed with code " + std::to_string(code);
  if (detail && *detail) text += std::string(" (") + detail + ")";
  return text;
}

// Sets the outcome in a single update, so a drain that sees `done` also sees the result, error and
// body. It has to be the last report of a transfer. A code of 0 keeps the status that onHeader()
// published.
void complete(Transfer& t, WebRequestResult result, std::string error, bool bodyComplete, long code) {
  t.update([&](TransferShared& s) {
    s.done = true;
    s.result = result;
    s.error = std::move(error);
    s.bodyComplete = bodyComplete;
    if (code) s.code = code;
    s.buffer = std::move(t.buffer);
  });
}

void addHeader(Transfer& t, const std::string& line) {
  // libcurl copies the text, so a temporary string will do. The list itself must live as long as
  // the easy handle and is freed in release().
  t.headerList = t.curl->curl_slist_append(t.headerList, line.c_str());
}

// Hands a local transfer its next piece: CURLE_AGAIN while more is to come (or the handler
// paused it), otherwise how it ended.
CURLcode stepLocal(Transfer& t) {
  // A new piece is read only once the last one was taken. A 300000-byte answer goes out as 262144
  // bytes with CURLE_AGAIN, then 37856 with CURLE_OK; an empty one gives CURLE_OK at once.
  if (t.piece.empty() && t.sourceLeft > 0) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(t.sourceLeft, kReceiveBuffer));
    if (t.source) {
      t.piece.resize(n);
      if (std::fread(t.piece.data(), 1, n, t.source) != n) {
        t.localError = "Cannot read " + t.sourcePath + ": " +
                       (std::ferror(t.source) ? std::strerror(errno) : "the file got shorter while it was read");
        return CURLE_READ_ERROR;
      }
    } else {
      t.piece.assign(t.sourceBytes, t.sourceAt, n);
      t.sourceAt += n;
    }
    t.sourceLeft -= n;
  }
  if (!t.piece.empty()) {
    const size_t taken = onWrite(t.piece.data(), 1, t.piece.size(), &t);
    // The piece stays in t.piece, and the next step after a resume offers it again before reading
    // further.
    if (taken == CURL_WRITEFUNC_PAUSE) {
      t.sourcePaused = true;
      return CURLE_AGAIN;
    }
    // The same code libcurl gives for a refused write, so finish() treats both routes alike.
    if (taken != t.piece.size()) return CURLE_WRITE_ERROR;
    t.piece.clear();
  }
  return t.sourceLeft == 0 ? CURLE_OK : CURLE_AGAIN;
}

}  // namespace

std::optional<std::string> localPathOf(std::string_view url) {
  if (startsWithNoCase(url, "jar:")) return std::string(url);
  if (startsWithNoCase(url, "file:")) {
    std::string_view path = url.substr(5);
    if (path.substr(0, 2) == "//") {
      path.remove_prefix(2);
      if (startsWithNoCase(path, "localhost/")) path.remove_prefix(9);
    }
    return std::string(path);
  }
  if (url.empty() || url.find("://") != std::string_view::npos) return std::nullopt;
  return std::string(url);
}

HttpWorker::HttpWorker() = default;

// The easy handles must have left the multi handle by now. run() sees to that as it exits, so it
// has to return before the worker is destroyed.
HttpWorker::~HttpWorker() {
  if (multi_) curl_->curl_multi_cleanup(multi_);
}

// Takes the held lock and releases it. The pointers are copied first because openCurl() may be
// setting them on the other thread. They also show where run() sleeps: in curl_multi_poll once a
// multi handle exists, on woken_ before that.
void HttpWorker::wake(std::unique_lock<std::mutex>& lock) {
  const CurlApi* curl = curl_;
  CURLM* multi = multi_;
  lock.unlock();
  if (multi)
    curl->curl_multi_wakeup(multi);
  else
    woken_.notify_one();
}

void HttpWorker::submit(Op op, std::shared_ptr<Transfer> transfer) {
  std::unique_lock lock(mutex_);
  commands_.push_back({op, std::move(transfer)});
  wake(lock);
}

bool HttpWorker::openCurl(std::string& why) {
  // Read without the lock because only the thread of run() writes it.
  if (multi_) return true;
  const CurlApi* curl = curlApi();
  if (!curl) {
    why = curlWhy();
    return false;
  }
  CURLM* multi = curl->curl_multi_init();
  if (!multi) {
    why = "Cannot start the HTTP engine";
    return false;
  }
  // wake() reads both members from other threads, so they change together under the lock. A
  // failure above leaves them null, and the next network request tries again.
  std::lock_guard lock(mutex_);
  curl_ = curl;
  multi_ = multi;
  return true;
}

void HttpWorker::start(std::shared_ptr<Transfer> transfer) { submit(Op::Start, std::move(transfer)); }
void HttpWorker::cancel(std::shared_ptr<Transfer> transfer) { submit(Op::Cancel, std::move(transfer)); }
void HttpWorker::resume(std::shared_ptr<Transfer> transfer) { submit(Op::Resume, std::move(transfer)); }

// Only asks: run() ends the transfers still active and then returns, so the caller must still wait
// for it.
void HttpWorker::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake(lock);
}

// On success the transfer is in active_; on failure complete() has reported it and nothing stays
// open. One cancelled while still queued is dropped without a report.
void HttpWorker::begin(const std::shared_ptr<Transfer>& shared) {
  Transfer& t = *shared;
  if (t.cancelled.load()) return;
  const TransferConfig& c = t.config;
  // Local addresses are read here without libcurl; a network one opens it before any file
  // is touched, so a run without libcurl leaves the download's file as it was.
  const auto path = localPathOf(c.url);
  std::string why;
  if (!path && !openCurl(why)) return complete(t, WebRequestResult::ConnectionError, why, false, 0);
  if (c.kind == DownloadHandler::Kind::File) {
    t.file = std::fopen(c.filePath.c_str(), c.fileAppend ? "ab" : "wb");
    if (!t.file) {
      return complete(t, WebRequestResult::DataProcessingError,
                      "Cannot open file " + c.filePath + ": " + std::strerror(errno), false, 0);
    }
  }
  if (path) return beginLocal(shared, *path);
  t.curl = curl_;
  t.easy = t.curl->curl_easy_init();
  if (!t.easy) {
    release(t);
    return complete(t, WebRequestResult::ConnectionError, "Cannot create the request", false, 0);
  }
  CURL* e = t.easy;
  const CurlApi& api = *t.curl;
  api.curl_easy_setopt(e, CURLOPT_URL, c.url.c_str());
  // run() reads this pointer back from the handle of a finished transfer to find its entry in
  // active_.
  api.curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  // Keeps libcurl from using signals for its timeouts, which do not mix with several threads.
  api.curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes here while the handle lives, so the buffer is part of the Transfer and not a
  // local.
  api.curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  // The first address and the target of each redirect are held to these two schemes; another one
  // ends as "Unsupported protocol".
  api.curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  api.curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  api.curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  api.curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  api.curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  api.curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  // libcurl calls the progress function only when this is turned off.
  api.curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  api.curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  api.curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  // With a limit of 0 or less a redirect is not followed, and the 3xx response becomes the answer.
  // finish() counts it as a success because it is below 400.
  if (c.redirectLimit > 0) {
    api.curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    api.curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(c.redirectLimit));
  }
  // Covers the whole transfer, body included, not just the connection. Without it there is no time
  // limit.
  if (c.timeoutSeconds > 0) api.curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(c.timeoutSeconds) * 1000L);

  bool userContentType = false;
  for (auto& [name, value] : c.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) userContentType = true;
    // "Name;" is how curl sends a header with an empty value.
    addHeader(t, value.empty() ? name + ";" : name + ": " + value);
  }
  switch (c.method) {
    case HttpMethod::Get: api.curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Head: api.curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
    // Changes only the method's name in the request. The body is still sent by the POST setup
    // below, hence the fall through.
    case HttpMethod::Put: api.curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT"); [[fallthrough]];
    case HttpMethod::Post:
      api.curl_easy_setopt(e, CURLOPT_POST, 1L);
      if (c.chunked) {
        api.curl_easy_setopt(e, CURLOPT_READFUNCTION, onReadBody);
        api.curl_easy_setopt(e, CURLOPT_READDATA, &t);
        api.curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, onSeekBody);
        api.curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
        addHeader(t, "Transfer-Encoding: chunked");
      } else {
        // The size is given explicitly because the body may contain zero bytes. libcurl does not
        // copy POSTFIELDS, so config.body must stay unchanged until release().
        api.curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(c.body.size()));
        api.curl_easy_setopt(e, CURLOPT_POSTFIELDS, c.body.data());
      }
      // A name with nothing after the colon removes the Content-Type that libcurl would add to a
      // POST by itself.
      if (!userContentType) addHeader(t, c.contentType.empty() ? "Content-Type:" : "Content-Type: " + c.contentType);
      // Waiting for 100 Continue only costs a round trip with the servers we talk to.
      addHeader(t, "Expect:");
      break;
  }
  // Passed only when complete, since appending the first line changes the head of the list.
  if (t.headerList) api.curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  if (api.curl_multi_add_handle(multi_, e) != CURLM_OK) {
    release(t);
    return complete(t, WebRequestResult::ConnectionError, "Cannot start the request", false, 0);
  }
  active_[&t] = shared;
}

// Goes through finish() so the sink is told and the files are closed. It is used only before the
// transfer enters active_, so there is no entry to erase.
void HttpWorker::failLocal(Transfer& t, std::string error) {
  t.localError = std::move(error);
  finish(t, CURLE_READ_ERROR);
}

void HttpWorker::beginLocal(const std::shared_ptr<Transfer>& shared, const std::string& path) {
  Transfer& t = *shared;
  const TransferConfig& c = t.config;
  t.local = true;
  t.sourcePath = path;
  if (c.method != HttpMethod::Get && c.method != HttpMethod::Head)
    return failLocal(t, "Cannot send a body to a local address: " + c.url);
  uint64_t size = 0;
  if (isPackagePath(path)) {
    std::error_code ec;
    auto bytes = readFileText(path, ec);
    if (!bytes) return failLocal(t, "Cannot read " + path + ": " + ec.message());
    t.sourceBytes = std::move(*bytes);
    size = t.sourceBytes.size();
  } else {
    std::string why;
    t.source = openLocalFile(path, why);
    if (!t.source) return failLocal(t, "Cannot read " + path + ": " + why);
    struct stat st {};
    // The size is fixed here: bytes appended later are not read, and a file that shrinks makes
    // stepLocal() fail.
    if (::fstat(::fileno(t.source), &st) == 0) size = static_cast<uint64_t>(st.st_size);
  }
  // Answered as an HTTP server would, so handlers and callers need no second path.
  std::optional<ByteRange> range;
  // parseRange() computes size - 1, so an empty file must not reach it and answers 200 instead.
  // With several Range headers the last one counts.
  for (auto& [name, value] : c.headers)
    if (strcasecmp(name.c_str(), "Range") == 0 && size > 0) range = parseRange(value, size);
  std::vector<std::string> lines{"HTTP/1.1 200 OK"};
  uint64_t from = 0, length = size;
  if (range && !range->satisfiable) {
    // The transfer still ends with CURLE_OK and no body; finish() turns the 416 into a
    // ProtocolError carrying this line.
    lines = {"HTTP/1.1 416 Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size)};
    length = 0;
  } else if (range) {
    // For "bytes=500-" of 1000 bytes this gives from 500, length 500 and "bytes 500-999/1000".
    from = range->first;
    length = range->last - range->first + 1;
    lines = {"HTTP/1.1 206 Partial Content", "Content-Range: bytes " + std::to_string(range->first) + "-" +
                                                 std::to_string(range->last) + "/" + std::to_string(size)};
  }
  lines.push_back("Content-Length: " + std::to_string(length));
  lines.push_back("Accept-Ranges: bytes");
  // The empty line closes the header block, which makes onHeader() publish the status and headers.
  lines.push_back("");
  for (auto& line : lines) onHeader(line.data(), 1, line.size(), &t);
  if (t.source && from > 0 && ::fseeko(t.source, static_cast<off_t>(from), SEEK_SET) != 0)
    return failLocal(t, "Cannot read " + path + ": " + std::strerror(errno));
  t.sourceAt = static_cast<size_t>(from);
  t.localLength = length;
  // HEAD announces the full length but has nothing to read, so the first step ends it.
  t.sourceLeft = c.method == HttpMethod::Head ? 0 : length;
  t.update([&](TransferShared& s) { s.downloadTotal = t.sourceLeft; });
  active_[&t] = shared;
}

// Returns true while some local transfer could go on at once, which tells run() not to sleep. A
// paused one does not count, since its Resume command wakes the thread.
bool HttpWorker::pumpLocal() {
  bool busy = false;
  std::vector<std::pair<std::shared_ptr<Transfer>, CURLcode>> ended;
  for (auto& [raw, shared] : active_) {
    if (!shared->local) continue;
    CURLcode code = CURLE_AGAIN;
    // Several pieces a turn: a turn costs a poll of the network transfers.
    for (int i = 0; i < kLocalPiecesPerTurn && code == CURLE_AGAIN && !shared->sourcePaused; ++i)
      code = stepLocal(*shared);
    if (code != CURLE_AGAIN)
      ended.emplace_back(shared, code);
    else if (!shared->sourcePaused)
      busy = true;
  }
  // Ended transfers are erased after the loop, because erasing inside it would invalidate the
  // iteration. `ended` holds references that keep them alive through finish().
  for (auto& [t, code] : ended) {
    active_.erase(t.get());
    finish(*t, code);
  }
  return busy;
}

// Each resource is cleared as it goes, so a second call finds nothing to do. The easy handle
// leaves the multi handle before it is destroyed, and the header list is freed only after its user
// is gone.
void HttpWorker::release(Transfer& t) {
  if (t.easy) {
    t.curl->curl_multi_remove_handle(multi_, t.easy);
    t.curl->curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  if (t.headerList) {
    t.curl->curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
  }
  if (t.file) {
    std::fclose(t.file);
    t.file = nullptr;
  }
  if (t.source) {
    std::fclose(t.source);
    t.source = nullptr;
  }
  t.sourceBytes.clear();
  t.piece.clear();
}

// Callers take the transfer out of active_ first and hold a reference of their own.
void HttpWorker::finish(Transfer& t, CURLcode code) {
  // Read before release(), which destroys the easy handle that knows it.
  const long status = statusOf(t);
  // The sink hears a body-less answer and closes its file before the main thread can
  // learn of the length or the end.
  bool sinkFailed = false;
  if (t.config.workerWrites) {
    std::lock_guard lock(t.sinkMutex);
    if (t.sink) {
      if (code == CURLE_OK && !respond(t)) sinkFailed = true;
      if (!t.sink->onFinishWorker()) sinkFailed = true;
      // No handler call can follow the final one, and the main thread may now destroy the handler.
      t.sink = nullptr;
    }
  }
  {
    std::lock_guard lock(t.mutex);
    // Covers answers without a body, where onWrite() never ran. No drain is posted here because
    // complete() posts one if needed.
    announce(t, t.shared);
  }
  std::string fileError;
  if (t.file) {
    // fclose writes out what is still buffered, so a full disk may show only now. release() would
    // ignore that result, so the file is closed here.
    if (std::fclose(t.file) != 0) fileError = "Cannot write file " + t.config.filePath + ": " + std::strerror(errno);
    t.file = nullptr;
  }
  WebRequestResult result = WebRequestResult::Success;
  std::string error;
  bool body = false;
  // The first match wins. Cancellation comes first because the callbacks then stop the transfer
  // with codes that would read as other failures, and the specific texts come before the general
  // one for `code`.
  if (t.cancelled.load()) {
    result = WebRequestResult::ConnectionError;
    error = "Request aborted";
  } else if (code == CURLE_WRITE_ERROR && !t.writeError.empty()) {
    result = WebRequestResult::DataProcessingError;
    error = t.writeError;
  } else if (!t.localError.empty()) {
    result = WebRequestResult::ConnectionError;
    error = t.localError;
  } else if (code != CURLE_OK) {
    result = WebRequestResult::ConnectionError;
    error = describe(code, t.errorText, t.curl ? t.curl : curl_);
  } else if (!fileError.empty()) {
    result = WebRequestResult::DataProcessingError;
    error = fileError;
  } else if (sinkFailed) {
    result = WebRequestResult::DataProcessingError;
    error = kStoppedByHandler;
  } else {
    // An error status still delivers its whole body: a 404 ends as ProtocolError with bodyComplete
    // true.
    body = true;
    if (status >= 400) {
      result = WebRequestResult::ProtocolError;
      error = t.parser.statusCode() == status ? t.parser.statusLine() : "HTTP/1.1 " + std::to_string(status);
    }
  }
  // Everything is closed before complete() lets the main thread see the end.
  release(t);
  complete(t, result, std::move(error), body, status);
}

void HttpWorker::run() {
  for (;;) {
    std::vector<Command> commands;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      // The swap lets the commands run without the lock, so callers of submit() do not wait for a
      // transfer. Their order is kept, so a Cancel follows its Start.
      commands.swap(commands_);
      stopping = stopping_;
    }
    for (auto& c : commands) {
      switch (c.op) {
        case Op::Start: begin(c.transfer); break;
        case Op::Cancel:
          // A cancelled transfer is released without a report. One that has already ended is no
          // longer in active_ and is skipped.
          if (active_.count(c.transfer.get())) {
            release(*c.transfer);
            active_.erase(c.transfer.get());
          }
          break;
        case Op::Resume:
          // A resume can arrive after the transfer ended, when its easy handle is already null.
          if (!active_.count(c.transfer.get())) break;
          if (c.transfer->local)
            c.transfer->sourcePaused = false;
          else
            c.transfer->curl->curl_easy_pause(c.transfer->easy, CURLPAUSE_CONT);
          break;
      }
    }
    if (stopping) break;
    const bool busy = pumpLocal();
    if (!multi_) {
      // Local transfers only so far: nothing to poll but the commands.
      std::unique_lock lock(mutex_);
      // The condition is checked under the lock, so a command queued since the swap above is not
      // slept through.
      if (!busy) woken_.wait(lock, [&] { return !commands_.empty() || stopping_; });
      continue;
    }
    int running = 0;
    curl_->curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_->curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message dies with its handle: copy it out before finishing.
      CURL* easy = message->easy_handle;
      CURLcode code = message->data.result;
      char* owner = nullptr;
      curl_->curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
      auto* t = reinterpret_cast<Transfer*>(owner);
      auto it = active_.find(t);
      if (it == active_.end()) continue;
      // Keeps the Transfer alive, since the entry erased next may hold the last reference.
      auto keep = it->second;
      active_.erase(it);
      finish(*keep, code);
    }
    // A command sent while the multi handle was being made woke the other wait, not this one.
    bool waiting = false;
    {
      std::lock_guard lock(mutex_);
      waiting = !commands_.empty() || stopping_;
    }
    // Returns early on network activity or a wakeup. The timeout is 0 while local transfers have
    // more to read, so they are not slowed to the pace of the network.
    curl_->curl_multi_poll(multi_, nullptr, 0, busy || waiting ? 0 : 1000, nullptr);
  }
  // Transfers still running at shutdown are released and reported as aborted, so their requests do
  // not stay in progress.
  for (auto& [raw, t] : active_) {
    release(*t);
    complete(*t, WebRequestResult::ConnectionError, "Request aborted", false, 0);
  }
  active_.clear();
}

}  // namespace engine::netdetail
