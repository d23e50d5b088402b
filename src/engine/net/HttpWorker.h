#pragma once
// The thread behind WebClient: owns the curl multi handle and every easy handle. It opens
// libcurl with the first network transfer; until then (local files only) it waits on its own.
#include <curl/curl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::netdetail {

struct Transfer;
struct CurlApi;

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
  // Wakes the worker from its wait, the multi handle's once there is one.
  void wake(std::unique_lock<std::mutex>& lock);
  // Opens libcurl and the multi handle; false with the reason when it cannot.
  bool openCurl(std::string& why);
  void begin(const std::shared_ptr<Transfer>& t);
  void beginLocal(const std::shared_ptr<Transfer>& t, const std::string& path);
  void failLocal(Transfer& t, std::string error);
  // Hands each local transfer one more piece; true while some still have more to give.
  bool pumpLocal();
  void finish(Transfer& t, CURLcode code);
  void release(Transfer& t);

  // Set once by the worker under mutex_; read there by the threads that wake it.
  const CurlApi* curl_ = nullptr;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::condition_variable woken_;  // the wait while there is no multi handle
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;  // worker thread only
};

}  // namespace engine::netdetail
