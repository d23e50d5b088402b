#include "engine/Log.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;  // guards all but depth (main thread only, as are the listener calls)
  Log::Sink sink;
  std::vector<std::pair<int, Log::Listener>> listeners;
  int nextId = 1;
  int depth = 0;
  std::thread::id mainThread = std::this_thread::get_id();
  std::function<void(std::function<void()>)> poster;
};

LogState& state() {
  static LogState s;
  return s;
}

void printLine(LogType type, std::string_view line) {
  static const bool tty = isatty(STDOUT_FILENO) != 0;
  const char* colour = nullptr;
  if (tty) {
    switch (type) {
      case LogType::Warning: colour = "\x1b[33m"; break;
      case LogType::Log: break;
      default: colour = "\x1b[31m"; break;
    }
  }
  if (colour) std::fputs(colour, stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (colour) std::fputs("\x1b[0m", stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A listener that logs an error hears it again; past this depth lines are still
// written but no longer dispatched, so a handler that always fails cannot recurse forever.
constexpr int kMaxDispatchDepth = 8;

void dispatch(const std::string& condition, const std::string& stack, LogType type) {
  auto& s = state();
  if (s.depth >= kMaxDispatchDepth) return;
  ++s.depth;
  // Copy: a listener may subscribe or unsubscribe while being called.
  std::vector<std::pair<int, Log::Listener>> listeners;
  {
    std::lock_guard lock(s.mutex);
    listeners = s.listeners;
  }
  for (auto& [id, fn] : listeners) {
    if (fn) fn(condition, stack, type);
  }
  --s.depth;
}

}  // namespace

const char* logTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

void Log::info(std::string_view message) { write(LogType::Log, message); }
void Log::warning(std::string_view message) { write(LogType::Warning, message); }
void Log::error(std::string_view message) { write(LogType::Error, message); }
void Log::assertion(std::string_view message) { write(LogType::Assert, message); }
void Log::exception(std::string_view message, std::string_view stack) { write(LogType::Exception, message, stack); }

void Log::write(LogType type, std::string_view message, std::string_view stack) {
  auto& s = state();
  bool onMain = false;
  bool heard = false;
  std::function<void(std::function<void()>)> poster;
  {
    // Any thread writes; the main thread changes the listeners and its own id meanwhile.
    std::lock_guard lock(s.mutex);
    if (s.sink) {
      s.sink(type, message);
    } else {
      printLine(type, message);
    }
    onMain = std::this_thread::get_id() == s.mainThread;
    heard = !s.listeners.empty();
    if (!onMain) poster = s.poster;
  }
  if (onMain) {
    if (heard) dispatch(std::string(message), std::string(stack), type);
    return;
  }
  // Posted even with no listener yet: one may subscribe before the queue drains.
  if (poster)
    poster([condition = std::string(message), trace = std::string(stack), type] { dispatch(condition, trace, type); });
}

int Log::subscribe(Listener listener) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.listeners.emplace_back(id, std::move(listener));
  return id;
}

void Log::unsubscribe(int id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Log::setSink(Sink sink) {
  std::lock_guard lock(state().mutex);
  state().sink = std::move(sink);
}

void Log::resetSink() { setSink(nullptr); }

void Log::setMainThread(std::function<void(std::function<void()>)> poster) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.mainThread = std::this_thread::get_id();
  s.poster = std::move(poster);
}

void detail::logFailure(std::string_view what, std::string_view failed, const char* reason) {
  std::string line(what);
  line += ' ';
  line += failed;
  if (reason) {
    line += ": ";
    line += reason;
  } else {
    line += " with an unknown exception";
  }
  Log::exception(line, "");
}

std::string Log::stackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string text;
  for (int i = 1; i < n && names; ++i) {  // skip this function
    text += names[i];
    text += '\n';
  }
  std::free(names);
  return text;
}

}  // namespace engine
