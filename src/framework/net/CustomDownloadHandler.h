#pragma once
// Streams a download to its temporary file block by block and reports the progress of the
// whole file, resumed part included. Lengths and positions are 64-bit, so files past 2 GiB
// count right.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "engine/net/DownloadHandler.h"

namespace engine {
class WebRequest;
}

namespace vastmoor {

class CustomDownloadHandler : public engine::DownloadHandlerScript {
 public:
  static constexpr size_t kReceiveBuffer = 204800;
  using ProgressCallback = std::function<void(float, float)>;

  // Opens tempPath (made when absent) at startLen; a fresh download (startLen 0) replaces
  // an earlier file. A failed open leaves isOpen() false with the reason in error().
  CustomDownloadHandler(std::string tempPath, int64_t startLen, ProgressCallback progressCallback);
  ~CustomDownloadHandler() override;

  // The request whose answer decides how its body is written: 206 continues the resumed
  // part, another 2xx starts the file over, an error status writes nothing.
  void watch(const engine::WebRequest* request) { request_ = request; }

  void onContentLength(uint64_t length) override;
  bool onData(std::string_view bytes) override;
  void onComplete() override;

  void close();
  bool isOpen() const { return fs != nullptr; }
  const std::string& error() const { return error_; }
  int64_t totalLen() const { return _totalLen; }
  int64_t downloadedLen() const { return _downloadedLen; }
  int64_t startLen() const { return _startLen; }

  std::string _tempFilePath;  // never set: the file is the one given at construction
  int64_t _totalLen = 0;
  int64_t _downloadedLen = 0;
  int64_t _startLen = 0;
  std::FILE* fs = nullptr;
  ProgressCallback _progressCallback;

 private:
  // Decides once, at the first length or block, what the answer means for the file.
  bool settle();
  bool restart();

  std::string tempPath_;
  const engine::WebRequest* request_ = nullptr;
  bool settled_ = false;
  bool writing_ = true;
  std::string error_;
};

}  // namespace vastmoor
