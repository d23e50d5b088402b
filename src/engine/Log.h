#pragma once
// The engine log: every line the client writes, and the log-message event that
// the Lua host listens to for errors.
#include <concepts>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// Numbered like the engine's log kinds the scripts know.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* logTypeName(LogType type);

class Log {
 public:
  using Listener = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;
  using Sink = std::function<void(LogType type, std::string_view line)>;

  static void info(std::string_view message);
  static void warning(std::string_view message);
  static void error(std::string_view message);
  static void assertion(std::string_view message);
  static void exception(std::string_view message, std::string_view stackTrace);
  static void write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // Listeners run on the main thread only; a line written by a worker thread reaches
  // them once the main thread drains its queue (see setPoster).
  static int subscribe(Listener listener);
  static void unsubscribe(int id);

  // Where lines go. The default sink prints to standard output, coloured on a terminal.
  static void setSink(Sink sink);
  static void resetSink();

  // Marks the calling thread as the main thread and names how work reaches it.
  static void setMainThread(std::function<void(std::function<void()>)> poster);

  // The stack text of the calling point, for exception lines.
  static std::string stackTrace();
};

namespace detail {
inline std::string_view describe(std::string_view what) { return what; }
template <std::invocable W>
std::string describe(W& what) {
  return what();
}
// `reason` null: the exception was not a std::exception.
void logFailure(std::string_view what, std::string_view failed, const char* reason);
}  // namespace detail

// Runs a callback whose failure must not stop its caller (a frame step, a queue drain, a
// worker): whatever it throws is logged as an exception line "<what> failed: <reason>", or
// "<what> failed with an unknown exception". `what` is text, or a function making it that
// runs only on failure; `failed` replaces the word "failed" for messages that say more.
template <class What, class F>
void guardedCall(What&& what, F&& f, std::string_view failed = "failed") {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    detail::logFailure(detail::describe(what), failed, e.what());
  } catch (...) {
    detail::logFailure(detail::describe(what), failed, nullptr);
  }
}

}  // namespace engine
