#pragma once
// The thread behind WebClient: owns the curl multi handle and every easy handle.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::netdetail {

struct Transfer;

class HttpWorker {
 public:
  HttpWorker();
  ~HttpWorker();
  HttpWorker(const HttpWorker&) = delete;
  HttpWorker& operator=(const HttpWorker&) = delete;

  // Any thread.
  void start(std::shared_ptr<Transfer> transfer);
  void cancel(std::shared_ptr<Transfer> transfer);
  void resume(std::shared_ptr<Transfer> transfer);
  void stop();

  // The worker thread's body; returns after stop().
  void run();

 private:
  enum class Op { Start, Cancel, Resume };
  struct Command {
    Op op;
    std::shared_ptr<Transfer> transfer;
  };

  void submit(Op op, std::shared_ptr<Transfer> transfer);
  void begin(const std::shared_ptr<Transfer>& t);
  void beginLocal(const std::shared_ptr<Transfer>& t, const std::string& path);
  void failLocal(Transfer& t, std::string error);
  // Hands each local transfer one more piece; true while some still have more to give.
  bool pumpLocal();
  void finish(Transfer& t, CURLcode code);
  void release(Transfer& t);

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;  // worker thread only
};

}  // namespace engine::netdetail
