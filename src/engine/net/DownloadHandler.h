#pragma once
// Where a request's response body goes. The buffer and file handlers do their work on
// the network thread; a script handler is called on the main thread with the blocks,
// or writes them itself on the network thread and hears only their sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/HttpHeaders.h"

namespace engine {

namespace netdetail {
struct RequestState;
}

class DownloadHandler {
 public:
  enum class Kind { Buffer, File, Script };
  virtual ~DownloadHandler() = default;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  Kind kind() const { return kind_; }

 protected:
  explicit DownloadHandler(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
};

// Keeps the whole body in memory; readable once the request is done.
class DownloadHandlerBuffer final : public DownloadHandler {
 public:
  DownloadHandlerBuffer() : DownloadHandler(Kind::Buffer) {}
  const std::string& data() const { return data_; }
  std::string_view text() const { return data_; }

 private:
  friend struct netdetail::RequestState;
  std::string data_;
};

// Streams the body to a file: replaced, or appended to when resuming a download.
class DownloadHandlerFile final : public DownloadHandler {
 public:
  explicit DownloadHandlerFile(std::string path, bool append = false)
      : DownloadHandler(Kind::File), path_(std::move(path)), append_(append) {}
  const std::string& path() const { return path_; }
  bool append() const { return append_; }

 private:
  std::string path_;
  bool append_;
};

// Override the callbacks. They run on the main thread in this order: onContentLength
// once when the response announced a length, onData for each block (at most
// blockSize bytes; returning false stops the request), onComplete once after the whole
// body arrived (not after an abort or a network error).
//
// A handler whose writesOnWorker() is true takes the bytes on the network thread instead,
// so nothing piles up between frames: onResponseWorker once with the final status and
// headers (before the first block, or at the end of an answer without body), onDataWorker
// for each block, onFinishWorker once when the transfer ended however it ended. Returning
// false from any of them stops the request. These never overlap, and none comes after an
// abort or the request's end. The main thread then hears onBlockReceived with the size of
// each block in place of onData, after onResponseWorker and the blocks' onDataWorker.
class DownloadHandlerScript : public DownloadHandler {
 public:
  static constexpr size_t kDefaultBlockSize = 204800;
  // Data the main thread has not taken yet; past this the transfer waits for a drain.
  static constexpr size_t kDefaultMaxPending = size_t{16} << 20;

  explicit DownloadHandlerScript(size_t blockSize = kDefaultBlockSize, size_t maxPending = kDefaultMaxPending)
      : DownloadHandler(Kind::Script),
        blockSize_(blockSize ? blockSize : kDefaultBlockSize),
        maxPending_(maxPending ? maxPending : kDefaultMaxPending) {}

  size_t blockSize() const { return blockSize_; }
  size_t maxPending() const { return maxPending_; }

  virtual void onContentLength(uint64_t length) { (void)length; }
  virtual bool onData(std::string_view bytes) {
    (void)bytes;
    return true;
  }
  virtual void onComplete() {}

  virtual bool writesOnWorker() const { return false; }
  virtual bool onResponseWorker(long code, const HeaderMap& headers) {
    (void)code;
    (void)headers;
    return true;
  }
  virtual bool onDataWorker(const char* data, size_t length) {
    (void)data;
    (void)length;
    return true;
  }
  virtual bool onFinishWorker() { return true; }
  virtual bool onBlockReceived(size_t length) {
    (void)length;
    return true;
  }

 private:
  size_t blockSize_;
  size_t maxPending_;
};

}  // namespace engine
