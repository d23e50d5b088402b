#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>

#include "framework/net/CustomDownloadHandler.h"
#include "framework/net/test/webrequest_test_support.h"

namespace vastmoor::webtest {
namespace {

namespace fs = std::filesystem;
using WebRequestDownloadThreaded = WebRequestFixture;

struct Outcome {
  std::optional<std::string> completed;
  std::optional<std::string> error;
  std::vector<std::pair<float, float>> progress;
  bool offThread = false;
};

class DownloadRun {
 public:
  explicit DownloadRun(std::thread::id main) : main_(main) {}
  C_WebRequest::ProgressCallback progress() {
    return [this](float now, float total) {
      check();
      out.progress.emplace_back(now, total);
      if (onProgress) onProgress(now);
    };
  }
  C_WebRequest::TextCallback complete() {
    return [this](const std::string& u) {
      check();
      out.completed = u;
    };
  }
  C_WebRequest::TextCallback error() {
    return [this](const std::string& e) {
      check();
      out.error = e;
    };
  }
  Outcome out;
  std::function<void(float)> onProgress;

 private:
  void check() {
    if (std::this_thread::get_id() != main_) out.offThread = true;
  }
  std::thread::id main_;
};

int64_t sizeOf(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

// Serves bytes with "Range: bytes=N-" as 206, slowly: the file is written on the network
// thread, so only a slow body lets a stop from the main thread land well before the end.
class SlowRangedServer {
 public:
  explicit SlowRangedServer(const std::string& bytes) : bytes_(bytes) {}
  bool start() {
    return server_.start([this](const MiniRequest& req, int fd, const std::atomic<bool>& stopping) {
      const size_t size = bytes_.size();
      auto it = req.headers.find("Range");
      size_t from = it == req.headers.end() ? 0 : std::stoull(it->second.substr(6));
      if (from >= size)
        return (void)MiniHttpServer::send(fd, MiniHttpServer::response(416, "Range Not Satisfiable", ""));
      std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                         std::to_string(size - 1) + "/" + std::to_string(size) +
                         "\r\nContent-Length: " + std::to_string(size - from) + "\r\nConnection: close\r\n\r\n";
      if (!MiniHttpServer::send(fd, head)) return;
      constexpr size_t kPiece = 64 * 1024;
      for (size_t at = from; at < size && !stopping; at += kPiece) {
        if (!MiniHttpServer::send(fd, std::string_view(bytes_).substr(at, kPiece))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  std::string url(const std::string& path) const { return server_.url(path); }

 private:
  const std::string& bytes_;
  MiniHttpServer server_;
};

// Guards: a download stopped at 20 random points and resumed each time ends as the same file,
// each resume asking for the rest and reporting progress from above the part it already has.
TEST_F(WebRequestDownloadThreaded, KilledAndResumedDownloadIsTheSameFile) {
  engine::nettest::TempDir dir;
  const std::string folder = dir.path() + "/";
  SlowRangedServer slow(peers->big);
  ASSERT_TRUE(slow.start());
  const std::string url = slow.url("/big.bin");
  const std::string temp = folder + "big.bin.temp";
  const int64_t size = static_cast<int64_t>(peers->big.size());
  std::mt19937 rng(1234);
  std::vector<int64_t> offsets;
  // A stop lands a little past its point or past the part already there (the network thread
  // writes on until the stop), so the points leave room for 21 blocks: every stop leaves the
  // file short of its end.
  const int64_t lastStop = size - 21 * static_cast<int64_t>(CustomDownloadHandler::kReceiveBuffer);
  for (int i = 0; i < 20; ++i) offsets.push_back(std::uniform_int_distribution<int64_t>(1, lastStop)(rng));
  std::sort(offsets.begin(), offsets.end());
  int64_t have = 0;
  for (int64_t offset : offsets) {
    DownloadRun r(mainThread);
    engine::TaskHandle handle;
    r.onProgress = [&](float now) {
      if (now >= static_cast<float>(offset)) web->StopTask(handle);
    };
    handle = web->StartTask(web->DownloadFile_(url, folder, true, r.progress(), r.error(), r.complete()));
    ASSERT_TRUE(stepUntil([&] { return !web->isTaskRunning(handle); }));
    ASSERT_FALSE(r.out.completed);
    ASSERT_FALSE(r.out.error) << *r.out.error;
    ASSERT_FALSE(r.out.progress.empty());
    EXPECT_GT(r.out.progress.front().first, static_cast<float>(have));
    EXPECT_EQ(r.out.progress.front().second, static_cast<float>(size));
    int64_t now = sizeOf(temp);
    EXPECT_GT(now, have);
    EXPECT_EQ(peers->big.compare(0, static_cast<size_t>(now), readFile(temp)), 0) << "at " << now;
    have = now;
  }
  DownloadRun last(mainThread);
  ASSERT_TRUE(run(web->DownloadFile_(url, folder, true, last.progress(), last.error(), last.complete())));
  ASSERT_EQ(last.out.completed, url) << last.out.error.value_or("");
  EXPECT_FALSE(last.out.offThread);
  EXPECT_GT(last.out.progress.front().first, static_cast<float>(have));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(sha256(readFile(folder + "big.bin")), sha256(peers->big));
}

// Guards: the file is written and flushed on the network thread while no frame runs, so a slow frame loop neither
// holds the body in memory nor holds the download back; progress (once per block) and completion wait for frames.
TEST_F(WebRequestDownloadThreaded, FileIsWrittenWhileNoFrameRuns) {
  engine::nettest::TempDir dir;
  const std::string folder = dir.path() + "/";
  const std::string temp = folder + "big.bin.temp";
  const int64_t size = static_cast<int64_t>(peers->big.size());
  DownloadRun r(mainThread);
  auto handle = web->StartTask(
      web->DownloadFile_(peers->nginx.url("/big.bin"), folder, false, r.progress(), r.error(), r.complete()));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sizeOf(temp) < size && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(sizeOf(temp), size);
  EXPECT_TRUE(readFile(temp) == peers->big);
  EXPECT_TRUE(r.out.progress.empty());
  ASSERT_TRUE(stepUntil([&] { return !web->isTaskRunning(handle); }));
  ASSERT_EQ(r.out.completed, peers->nginx.url("/big.bin")) << r.out.error.value_or("");
  EXPECT_FALSE(r.out.offThread);
  const size_t blocks =
      (peers->big.size() + CustomDownloadHandler::kReceiveBuffer - 1) / CustomDownloadHandler::kReceiveBuffer;
  EXPECT_GE(r.out.progress.size(), blocks);
  EXPECT_TRUE(std::is_sorted(r.out.progress.begin(), r.out.progress.end()));
  EXPECT_EQ(r.out.progress.back(), std::make_pair(static_cast<float>(size), static_cast<float>(size)));
  EXPECT_TRUE(readFile(folder + "big.bin") == peers->big);
}

// Guards: resumes that the server cannot serve as asked still end with the right file: a server
// ignoring "Range" (200), a temporary file already complete or too long (416), a range from 0.
TEST_F(WebRequestDownloadThreaded, UnservableResumesStartOver) {
  struct Case {
    const char* what;
    std::string url;
    std::string tempBytes;
  };
  const std::string& data = peers->data;
  std::vector<Case> cases = {
      {"server ignores Range", peers->mini.url("/whole/data.bin"), std::string(1000, 'x')},
      {"temporary file complete", peers->nginx.url("/data.bin"), data},
      {"temporary file too long", peers->nginx.url("/data.bin"), data + "tail"},
      {"local file, temporary file complete", peers->fileUrl("data.bin"), data},
  };
  for (auto& c : cases) {
    engine::nettest::TempDir dir;
    const std::string folder = dir.path() + "/";
    dir.write("data.bin.temp", c.tempBytes);
    DownloadRun r(mainThread);
    ASSERT_TRUE(run(web->DownloadFile_(c.url, folder, true, r.progress(), r.error(), r.complete()))) << c.what;
    ASSERT_TRUE(r.out.completed) << c.what << ": " << r.out.error.value_or("");
    EXPECT_EQ(sha256(readFile(folder + "data.bin")), sha256(data)) << c.what;
    ASSERT_FALSE(r.out.progress.empty()) << c.what;
    EXPECT_EQ(r.out.progress.back().first, static_cast<float>(data.size())) << c.what;
    EXPECT_FALSE(r.out.offThread);
  }
  EXPECT_EQ(peers->seen.range(), "bytes=1000-");
}

// Guards: a 1000-byte temporary file asks for "bytes=1000-" and progress counts the whole file from above 1000.
TEST_F(WebRequestDownloadThreaded, ResumeAsksForTheRest) {
  engine::nettest::TempDir dir;
  const std::string folder = dir.path() + "/";
  dir.write("data.bin.temp", peers->data.substr(0, 1000));
  dir.write("data.bin", "an older copy");
  DownloadRun r(mainThread);
  ASSERT_TRUE(
      run(web->DownloadFile_(peers->nginx.url("/data.bin"), folder, true, r.progress(), r.error(), r.complete())));
  ASSERT_TRUE(r.out.completed) << r.out.error.value_or("");
  ASSERT_FALSE(r.out.progress.empty());
  EXPECT_GT(r.out.progress.front().first, 1000.0f);
  EXPECT_EQ(r.out.progress.front().second, static_cast<float>(peers->data.size()));
  EXPECT_EQ(readFile(folder + "data.bin"), peers->data);
  EXPECT_FALSE(fs::exists(folder + "data.bin.temp"));
}

// Guards: without breakpoint an earlier temporary file is replaced, not resumed.
TEST_F(WebRequestDownloadThreaded, FreshDownloadReplacesTheTemporaryFile) {
  engine::nettest::TempDir dir;
  dir.write("data.bin.temp", std::string(5000, 'x'));
  DownloadRun r(mainThread);
  ASSERT_TRUE(run(web->DownloadFile_(peers->nginx.url("/data.bin"), dir.path() + "/", false, r.progress(), r.error(),
                                     r.complete())));
  ASSERT_TRUE(r.out.completed) << r.out.error.value_or("");
  EXPECT_EQ(readFile(dir.file("data.bin")), peers->data);
}

// Guards: a download whose answer is not the file (an error page, an unfollowed redirect, a 304 or 204, a
// partial answer from elsewhere or without a range, a missing local file, a 416 whose fresh retry fails) reports
// its error and keeps the temporary file as it was, resumed or not; none of them is reported complete.
TEST_F(WebRequestDownloadThreaded, FailedDownloadKeepsTheTemporaryFile) {
  engine::nettest::TempDir dir;
  const std::string folder = dir.path() + "/";
  const std::string dead = "http://127.0.0.1:" + std::to_string(engine::nettest::freePort()) + "/data.bin";
  const std::string missing = peers->root.file("missing.bin");
  struct Case {
    std::string url;
    std::string error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {peers->nginx.url("/data.bin.missing"), "HTTP/1.1 404 Not Found"},
      {dead, "Cannot connect to destination host"},
      {peers->mini.url("/found/data.bin"), "HTTP/1.1 302 Found"},
      {peers->mini.url("/not-modified/data.bin"), "HTTP/1.1 304 Not Modified"},
      {peers->mini.url("/no-content/data.bin"), "HTTP/1.1 204 No Content"},
      {peers->mini.url("/wrong-range/data.bin"), "The server sent bytes from 5 instead of "},
      {peers->mini.url("/no-range/data.bin"), "names no single byte range"},
      {"file://" + missing, "Cannot read " + missing + ": No such file or directory"},
      {missing, "Cannot read " + missing + ": No such file or directory"},
      {peers->mini.url("/past-end-then-down/data.bin"), "HTTP/1.1 503 Service Unavailable"},
      {peers->mini.url("/past-end-then-cut/data.bin"), "Connection closed before the whole body arrived"},
  };
  for (bool breakpoint : {true, false}) {
    for (auto& c : cases) {
      SCOPED_TRACE(c.url + (breakpoint ? " resumed" : " fresh"));
      const std::string name = c.url.substr(c.url.rfind('/') + 1);
      // As long as the whole file, so that a resume is past the end where the server says so.
      const std::string part = c.url.find("past-end") != std::string::npos ? peers->data : "resumed part";
      dir.write(name + ".temp", part);
      DownloadRun r(mainThread);
      ASSERT_TRUE(run(web->DownloadFile_(c.url, folder, breakpoint, r.progress(), r.error(), r.complete())));
      EXPECT_FALSE(r.out.completed);
      ASSERT_TRUE(r.out.error);
      EXPECT_NE(r.out.error->find(c.error), std::string::npos) << *r.out.error;
      EXPECT_TRUE(readFile(folder + name + ".temp") == part);
      EXPECT_FALSE(fs::exists(folder + name));
      EXPECT_TRUE(r.out.progress.empty());
    }
  }
}

// Guards: a body cut mid-way leaves what arrived in the temporary file, and the next run asks for the rest and ends
// with the same file.
TEST_F(WebRequestDownloadThreaded, CutBodyIsResumedToTheSameFile) {
  engine::nettest::TempDir dir;
  const std::string folder = dir.path() + "/";
  const std::string url = peers->mini.url("/cut/data.bin");
  DownloadRun cut(mainThread);
  ASSERT_TRUE(run(web->DownloadFile_(url, folder, true, cut.progress(), cut.error(), cut.complete())));
  ASSERT_TRUE(cut.out.error);
  EXPECT_EQ(*cut.out.error, "Connection closed before the whole body arrived");
  EXPECT_FALSE(cut.out.completed);
  EXPECT_TRUE(readFile(folder + "data.bin.temp") == peers->data.substr(0, Peers::kCutAt));
  DownloadRun rest(mainThread);
  ASSERT_TRUE(run(web->DownloadFile_(url, folder, true, rest.progress(), rest.error(), rest.complete())));
  ASSERT_EQ(rest.out.completed, url) << rest.out.error.value_or("");
  EXPECT_EQ(peers->seen.range(), "bytes=" + std::to_string(Peers::kCutAt) + "-");
  ASSERT_FALSE(rest.out.progress.empty());
  EXPECT_GT(rest.out.progress.front().first, static_cast<float>(Peers::kCutAt));
  EXPECT_EQ(rest.out.progress.back().first, static_cast<float>(peers->data.size()));
  EXPECT_EQ(sha256(readFile(folder + "data.bin")), sha256(peers->data));
  EXPECT_FALSE(fs::exists(folder + "data.bin.temp"));
}

// Guards: a download that is redirected follows to the file, keeps its range and lands under its own address's name.
TEST_F(WebRequestDownloadThreaded, RedirectedDownloadIsFollowed) {
  const std::string url = peers->mini.url("/redirect/data.bin");
  for (size_t have : {size_t{0}, size_t{1000}}) {
    SCOPED_TRACE(have);
    engine::nettest::TempDir dir;
    const std::string folder = dir.path() + "/";
    if (have) dir.write("data.bin.temp", peers->data.substr(0, have));
    DownloadRun r(mainThread);
    ASSERT_TRUE(run(web->DownloadFile_(url, folder, true, r.progress(), r.error(), r.complete())));
    ASSERT_EQ(r.out.completed, url) << r.out.error.value_or("");
    EXPECT_EQ(peers->seen.range(), "bytes=" + std::to_string(have) + "-");
    ASSERT_FALSE(r.out.progress.empty());
    EXPECT_GT(r.out.progress.front().first, static_cast<float>(have));
    EXPECT_EQ(r.out.progress.front().second, static_cast<float>(peers->data.size()));
    EXPECT_TRUE(readFile(folder + "data.bin") == peers->data);
  }
}

// Guards: "file://", plain-path and "jar:" addresses download and resume as HTTP ones do, with the same progress.
TEST_F(WebRequestDownloadThreaded, LocalAddressesDownloadAndResume) {
  const std::string jar = "jar:file:///app.apk!/assets/res/data.bin";
  PackageEntry package(jar, peers->data);
  struct Case {
    std::string url;
    size_t have;
  };
  const std::vector<Case> cases = {
      {peers->fileUrl("data.bin"), 0},        {peers->fileUrl("data.bin"), 1000},
      {peers->root.file("data.bin"), 1000}, {jar, 0},
      {jar, 1000},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url + " " + std::to_string(c.have));
    engine::nettest::TempDir dir;
    const std::string folder = dir.path() + "/";
    if (c.have) dir.write("data.bin.temp", peers->data.substr(0, c.have));
    DownloadRun r(mainThread);
    ASSERT_TRUE(run(web->DownloadFile_(c.url, folder, true, r.progress(), r.error(), r.complete())));
    ASSERT_EQ(r.out.completed, c.url) << r.out.error.value_or("");
    ASSERT_FALSE(r.out.progress.empty());
    EXPECT_GT(r.out.progress.front().first, static_cast<float>(c.have));
    EXPECT_EQ(r.out.progress.front().second, static_cast<float>(peers->data.size()));
    EXPECT_EQ(r.out.progress.back().first, static_cast<float>(peers->data.size()));
    EXPECT_FALSE(r.out.offThread);
    EXPECT_TRUE(readFile(folder + "data.bin") == peers->data);
    EXPECT_FALSE(fs::exists(folder + "data.bin.temp"));
  }
}

// Guards: an address whose last segment is empty, "." or ".." is refused instead of writing beside the folder.
TEST_F(WebRequestDownloadThreaded, AddressWithoutFileNameIsRefused) {
  engine::nettest::TempDir dir;
  fs::create_directory(dir.file("in"));
  const std::string folder = dir.file("in") + "/";
  for (const char* tail : {"/", "/.", "/..", "/pkg/.."}) {
    const std::string url = peers->nginx.url("") + tail;
    DownloadRun r(mainThread);
    ASSERT_TRUE(run(web->DownloadFile_(url, folder, true, r.progress(), r.error(), r.complete())));
    EXPECT_FALSE(r.out.completed) << url;
    EXPECT_TRUE(r.out.error) << url;
  }
  EXPECT_TRUE(fs::is_empty(dir.file("in")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Guards: lengths and positions past 2 GiB neither wrap nor lose the resumed part.
TEST(CustomDownloadHandlerTest, LengthsPastTwoGiBDoNotWrap) {
  engine::nettest::TempDir dir;
  const std::string temp = dir.file("huge.temp");
  const int64_t start = int64_t{3} << 30;
  dir.write("huge.temp", "");
  ASSERT_EQ(::truncate(temp.c_str(), static_cast<off_t>(start)), 0);
  std::vector<std::pair<float, float>> progress;
  {
    CustomDownloadHandler h(temp, start, [&](float a, float b) { progress.emplace_back(a, b); });
    ASSERT_TRUE(h.isOpen()) << h.error();
    h.onContentLength(uint64_t{2} << 30);
    EXPECT_EQ(h.totalLen(), int64_t{5} << 30);
    EXPECT_TRUE(h.onData("abcd"));
    EXPECT_EQ(h.downloadedLen(), start + 4);
    EXPECT_FALSE(h.onData(""));
    h.onComplete();
  }
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].first, static_cast<float>(start + 4));
  EXPECT_EQ(progress[0].second, static_cast<float>(int64_t{5} << 30));
  EXPECT_EQ(sizeOf(temp), start + 4);
  std::ifstream in(temp, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start));
  std::string tail(4, '\0');
  in.read(tail.data(), 4);
  EXPECT_EQ(tail, "abcd");
}

}  // namespace
}  // namespace vastmoor::webtest
