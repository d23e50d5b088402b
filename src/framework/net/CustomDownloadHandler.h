#pragma once
// Streams a download to its temporary file and reports the progress of the whole file,
// resumed part included. The blocks are written on the network thread as they arrive, so a
// slow frame loop neither holds data in memory nor slows the download; the main thread hears
// only each block's size and reports progress. Lengths and positions are 64-bit, so files
// past 2 GiB count right.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "engine/net/DownloadHandler.h"

namespace vastmoor {

class CustomDownloadHandler : public engine::DownloadHandlerScript {
 public:
  static constexpr size_t kReceiveBuffer = 204800;
  using ProgressCallback = std::function<void(float, float)>;

  // Opens tempPath (made when absent) at startLen; a fresh download (startLen 0) replaces
  // an earlier file once an answer that carries the file arrives, not before. A failed open
  // leaves isOpen() false with the reason in error().
  CustomDownloadHandler(std::string tempPath, int64_t startLen, ProgressCallback progressCallback);
  ~CustomDownloadHandler() override;

  // The statuses whose body is the file: a 2xx other than 204 and 205 (which carry none).
  static bool deliversFile(long code);

  // Network thread. The answer decides how its body is written: 206 continues the resumed
  // part (its Content-Range must start there, or at 0 to start over), another answer that
  // delivers the file starts it over, any other status writes nothing and leaves the file
  // as it was. The file is flushed and closed when the transfer ends.
  bool writesOnWorker() const override { return true; }
  bool onResponseWorker(long code, const engine::HeaderMap& headers) override;
  bool onDataWorker(const char* data, size_t length) override;
  bool onFinishWorker() override;

  // Main thread: the whole file's length and progress, once per block.
  void onContentLength(uint64_t length) override;
  bool onBlockReceived(size_t length) override;
  void onComplete() override;
  // Both halves at once, for a caller that has the bytes in hand on one thread.
  bool onData(std::string_view bytes) override;

  // Read these once the request is done (or before it is sent).
  void close();
  bool isOpen() const { return fs != nullptr; }
  const std::string& error() const { return error_; }

  int64_t totalLen() const { return _totalLen; }
  int64_t downloadedLen() const { return _downloadedLen; }

  std::string _tempFilePath;  // never set: the file is the one given at construction
  int64_t _totalLen = 0;
  int64_t _downloadedLen = 0;
  int64_t _startLen = 0;
  std::FILE* fs = nullptr;
  ProgressCallback _progressCallback;

 private:
  bool restart();
  // Takes over the network thread's decision on where the file starts.
  void adopt();

  std::string tempPath_;
  // Written by the network thread before the main thread hears of any block or length.
  bool settled_ = false;
  bool writing_ = true;
  int64_t fileStart_ = 0;
  bool adopted_ = false;  // main thread
  std::string error_;
};

}  // namespace vastmoor
