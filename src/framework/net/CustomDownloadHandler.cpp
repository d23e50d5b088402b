#include "framework/net/CustomDownloadHandler.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vastmoor {
namespace {

// The first byte position of "bytes first-last/total"; -1 when the value says none.
int64_t rangeStart(const std::string& value) {
  const char* p = value.c_str();
  while (*p == ' ') ++p;
  if (std::strncmp(p, "bytes ", 6) != 0) return -1;
  p += 6;
  char* end = nullptr;
  errno = 0;
  long long first = std::strtoll(p, &end, 10);
  if (end == p || *end != '-' || errno != 0 || first < 0) return -1;
  return first;
}

}  // namespace

CustomDownloadHandler::CustomDownloadHandler(std::string tempPath, int64_t startLen, ProgressCallback progressCallback)
    : engine::DownloadHandlerScript(kReceiveBuffer),
      _startLen(startLen > 0 ? startLen : 0),
      _progressCallback(std::move(progressCallback)),
      tempPath_(std::move(tempPath)) {
  _downloadedLen = _startLen;
  _totalLen = _startLen;
  fileStart_ = _startLen;
  // Opened without truncating: a fresh download replaces the earlier file only once its answer's body
  // begins, so a failed retry leaves a resumable part where it was.
  fs = std::fopen(tempPath_.c_str(), "r+b");
  if (!fs) fs = std::fopen(tempPath_.c_str(), "w+b");
  if (!fs) {
    error_ = "Cannot open " + tempPath_ + ": " + std::strerror(errno);
    return;
  }
  if (::fseeko(fs, static_cast<off_t>(_startLen), SEEK_SET) != 0) {
    error_ = "Cannot seek in " + tempPath_ + ": " + std::strerror(errno);
    close();
  }
}

CustomDownloadHandler::~CustomDownloadHandler() { close(); }

bool CustomDownloadHandler::deliversFile(long code) { return code >= 200 && code < 300 && code != 204 && code != 205; }

void CustomDownloadHandler::close() {
  if (!fs) return;
  if (std::fclose(fs) != 0 && error_.empty()) error_ = "Cannot write " + tempPath_ + ": " + std::strerror(errno);
  fs = nullptr;
}

bool CustomDownloadHandler::restart() {
  if (!fs || std::fflush(fs) != 0 || ::ftruncate(::fileno(fs), 0) != 0 || ::fseeko(fs, 0, SEEK_SET) != 0) {
    error_ = "Cannot start " + tempPath_ + " over: " + std::strerror(errno);
    return false;
  }
  fileStart_ = 0;
  return true;
}

bool CustomDownloadHandler::onResponseWorker(long code, const engine::HeaderMap& headers) {
  if (settled_) return error_.empty();
  settled_ = true;
  if (code == 0) return fileStart_ > 0 || restart();  // not HTTP: the body is the file from where it stands
  if (!deliversFile(code)) {
    // An error page or a redirect is not part of the file; the temporary file stays as it was.
    writing_ = false;
    return true;
  }
  if (code == 206) {
    auto it = headers.find("Content-Range");
    int64_t first = it == headers.end() ? -1 : rangeStart(it->second);
    if (first < 0) {
      // Several ranges or none: appending such a body would corrupt the file.
      error_ = "The server's partial answer names no single byte range";
      return false;
    }
    if (first == fileStart_) return fileStart_ > 0 || restart();
    if (first == 0) return restart();
    error_ = "The server sent bytes from " + std::to_string(first) + " instead of " + std::to_string(fileStart_);
    return false;
  }
  // A server that ignores the range sends the whole file: appending it would double the start.
  return restart();
}

bool CustomDownloadHandler::onDataWorker(const char* data, size_t length) {
  if (!data || length == 0) return false;
  if (!onResponseWorker(0, {})) return false;
  if (!writing_) return true;
  if (!fs) {
    if (error_.empty()) error_ = "The file " + tempPath_ + " is closed";
    return false;
  }
  if (std::fwrite(data, 1, length, fs) != length) {
    error_ = "Cannot write " + tempPath_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CustomDownloadHandler::onFinishWorker() {
  close();
  return error_.empty();
}

void CustomDownloadHandler::adopt() {
  if (adopted_ || !settled_) return;
  adopted_ = true;
  if (fileStart_ == _startLen) return;
  _startLen = fileStart_;
  _downloadedLen = fileStart_;
  _totalLen = fileStart_;
}

void CustomDownloadHandler::onContentLength(uint64_t length) {
  adopt();
  if (!writing_) return;
  _totalLen = static_cast<int64_t>(length) + _startLen;
}

bool CustomDownloadHandler::onBlockReceived(size_t length) {
  adopt();
  if (!writing_) return true;
  _downloadedLen += static_cast<int64_t>(length);
  if (_progressCallback) _progressCallback(static_cast<float>(_downloadedLen), static_cast<float>(_totalLen));
  return true;
}

void CustomDownloadHandler::onComplete() { close(); }

bool CustomDownloadHandler::onData(std::string_view bytes) {
  return onDataWorker(bytes.data(), bytes.size()) && onBlockReceived(bytes.size());
}

}  // namespace vastmoor
