#pragma once
// The engine log: every line the client writes, and the log-message event that
// the Lua host listens to for errors.
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace engine
