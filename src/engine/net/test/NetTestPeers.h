#pragma once
// Real peers for the network tests and benchmarks: child processes (nginx, node), temp
// folders and free loopback ports. Header-only so the benchmarks can share it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace engine::nettest {

inline std::string sourceDir() {
#ifdef VM_SOURCE_DIR
  return VM_SOURCE_DIR;
#else
  return ".";
#endif
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vm-net-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

inline bool canConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A child process with its standard output on a pipe; killed when this goes away.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  bool start(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return false;
    }
    out_ = fds[0];
    return true;
  }

  // One line of the child's output, or empty after the deadline or at its end.
  std::string readLine(double seconds = 10.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      auto nl = buffered_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (out_ < 0 || left.count() <= 0) return {};
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        ::close(out_);
        out_ = -1;
        continue;
      }
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  void kill(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // False once the child has exited (it is then reaped).
  bool alive() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Bounded: a child that ignores SIGTERM gets SIGKILL.
      for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    if (out_ >= 0) {
      ::close(out_);
      out_ = -1;
    }
  }

  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// nginx serving a folder on 127.0.0.1 with a free port; it answers byte ranges.
class NginxPeer {
 public:
  bool start(const std::string& root) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = freePort();
      if (port_ <= 0) continue;
      const std::string& p = prefix_.path();
      std::ofstream conf(prefix_.file("nginx.conf"));
      if (::geteuid() == 0) conf << "user root;\n";
      conf << "worker_processes 1;\nerror_log " << p << "/error.log warn;\npid " << p << "/nginx.pid;\n"
           << "events { worker_connections 256; }\nhttp {\n  access_log off;\n"
           << "  client_body_temp_path " << p << "/body;\n  proxy_temp_path " << p << "/proxy;\n"
           << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
           << "  scgi_temp_path " << p << "/scgi;\n  sendfile on;\n  default_type application/octet-stream;\n"
           << "  types { text/plain txt; }\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root
           << ";\n  }\n}\n";
      conf.close();
      std::filesystem::remove(p + "/nginx.pid");
      if (!child_.start({"nginx", "-p", p, "-e", p + "/error.log", "-c", p + "/nginx.conf", "-g", "daemon off;"}))
        return false;
      // The port is ours only once nginx wrote its pid file (after it bound its sockets): another
      // test's server may have taken the port in between, and would answer the connect.
      for (int i = 0; i < 300 && child_.alive(); ++i) {
        if (std::filesystem::exists(p + "/nginx.pid") && canConnect(port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      child_.stop();
    }
    return false;
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  TempDir prefix_;
  ChildProcess child_;
  int port_ = 0;
};

// The node ws server of tests/peers; it prints "PORT n" once listening.
class WsPeer {
 public:
  bool start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{"node", sourceDir() + "/tests/peers/ws_server.js"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!child_.start(argv)) return false;
    std::string line = child_.readLine(20.0);
    if (line.rfind("PORT ", 0) != 0) return false;
    port_ = std::atoi(line.c_str() + 5);
    return port_ > 0;
  }
  void kill() { child_.kill(SIGKILL); }
  void stop() { child_.stop(); }
  int port() const { return port_; }

 private:
  ChildProcess child_;
  int port_ = 0;
};

}  // namespace engine::nettest

namespace engine::nettest {

// Runs a program to its end with its output discarded; its exit status, or -1.
inline int runProgram(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A self-signed certificate for localhost, made for the run.
inline bool makeCertificate(const std::string& cert, const std::string& key) {
  return runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                     "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"}) == 0;
}

}  // namespace engine::nettest
