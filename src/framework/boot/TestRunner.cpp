/*
 * Runs Lua test files, each in a client process of its own, and adds up the results. RunTests
 * picks the files, starts the program again for each one and reads the result file it leaves.
 * RunTestFile works at the other end: it hooks a TestSession into one client run and writes the
 * failure lines followed by a summary line. The session loads the Lua driver and the test file in
 * place of Main, steps the driver once per rendered frame and feeds injected input into the
 * following frame. ParseTestSummary checks that the result file was completed.
 */
#include "framework/boot/TestRunner.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "framework/boot/GameStart.h"
#include "framework/boot/TestApi.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "luabind/Core.h"
#include "luabind/State.h"

// Handed to posix_spawn so that the children get this process's environment.
extern char** environ;

namespace vastmoor {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = "_test.lua";
// A file whose cases never finish ends here (about five minutes of game time at 30 frames a
// second; headless frames pass far faster).
constexpr int kFrameCap = 9000;

// The name must be longer than the suffix: "a_test.lua" is a test file, a file called just
// "_test.lua" is not.
bool isTestFile(const fs::path& p) {
  std::string name = p.filename().string();
  return name.size() > std::char_traits<char>::length(kSuffix) &&
         name.compare(name.size() - std::char_traits<char>::length(kSuffix), std::string::npos, kSuffix) == 0;
}

// With the data folder /d, /d/src/a_test.lua becomes "src/a_test.lua". A file outside it, whose
// relative path would begin with "..", keeps its path as given.
std::string nameOf(const fs::path& data, const fs::path& file) {
  std::error_code ec;
  fs::path rel = fs::relative(file, data, ec);
  if (!ec && !rel.empty() && *rel.begin() != "..") return rel.generic_string();
  return file.generic_string();
}

// Bytes from 0x80 up are accepted, so UTF-8 counts as text; control characters other than the
// usual white space do not.
bool looksLikeText(const std::string& bytes) {
  for (unsigned char c : bytes)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f) return false;
  return true;
}

// One file's run inside the client.
class TestSession {
 public:
  explicit TestSession(TestFile file) : _file(std::move(file)) {}

  void Start();
  void Step();
  void Abort(const std::string& reason);
  void Deliver(int frame, engine::Input& input, const engine::InputTimeline::Sinks& sinks);
  bool Finished() const { return _finished; }
  int passed() const { return _passed; }
  int failed() const { return _failed; }
  const std::vector<std::string>& failures() const { return _failures; }

 private:
  // Upvalue 1 is the session's address, which Start binds to the native functions. The session
  // therefore has to live as long as Lua may call them.
  static TestSession& self(lua_State* L) {
    return *static_cast<TestSession*>(lua_touserdata(L, lua_upvalueindex(1)));
  }
  static int luaFrame(lua_State* L);
  static int luaInject(lua_State* L);
  static int luaMain(lua_State* L);
  static int luaFail(lua_State* L);
  static int luaFinish(lua_State* L);
  // Calls the driver's function `name` with an optional text; a runner fault ends the file.
  void callDriver(const char* name, const std::string* arg);
  void finishWith(const std::string& failure);

  TestFile _file;
  lua_State* _L = nullptr;
  // The driver table's place in the Lua registry; LUA_NOREF until the test API has started, which
  // Step and Abort check.
  int _driver = LUA_NOREF;
  bool _started = false, _finished = false;
  int _passed = 0, _failed = 0;
  std::vector<std::string> _failures;
  // Events waiting for their frame; Deliver removes the ones that are over.
  std::vector<engine::InputTimeline> _injected;
};

// Lua values as JSON for the timeline's reader: tables with text keys, arrays, text, numbers
// and booleans. Throws for anything else.
nlohmann::json toJson(lua_State* L, int index, int depth) {
  // The pushes below would shift a relative index such as -1.
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) return lua_tointeger(L, index);
      return lua_tonumber(L, index);
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return std::string(s, n);
    }
    case LUA_TTABLE: {
      // The outermost table has depth 0, so nine nested tables pass and the tenth is refused. A
      // table that contains itself ends here too.
      if (depth > 8) throw std::runtime_error("the table is nested too deeply");
      nlohmann::json out = nlohmann::json::object();
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        // The type is tested before lua_tostring, which would turn a number key into a string in
        // place and confuse lua_next.
        if (lua_type(L, -2) != LUA_TSTRING) {
          lua_pop(L, 2);
          throw std::runtime_error("its keys must be names");
        }
        std::string key = lua_tostring(L, -2);
        try {
          out[key] = toJson(L, -1, depth + 1);
        } catch (...) {
          // Removes the key and the value of this level while the exception passes, so the Lua
          // stack is balanced when luaInject catches it.
          lua_pop(L, 2);
          throw;
        }
        // Drops the value only; lua_next needs the key to go on.
        lua_pop(L, 1);
      }
      return out;
    }
    default:
      throw std::runtime_error(std::string("a ") + luaL_typename(L, index) + " has no timeline form");
  }
}

int TestSession::luaFrame(lua_State* L) {
  engine::Engine* e = engine::Engine::current();
  lua_pushinteger(L, e ? e->time().frameCount() : 0);
  return 1;
}

// Lua errors unwind by longjmp here: C++ objects live only inside the inner blocks, and the
// message is on the Lua stack before lua_error runs.
int TestSession::luaInject(lua_State* L) {
  // This check may leave by longjmp, so it comes before any C++ object is made.
  luaL_checkstring(L, 1);
  {
    TestSession& s = self(L);
    std::string kind = lua_tostring(L, 1);
    std::string error;
    try {
      engine::Engine* e = engine::Engine::current();
      nlohmann::json line = nlohmann::json::object();
      // A call in frame 41 makes an event for frame 42.
      line["frame"] = (e ? e->time().frameCount() : 0) + 1;
      nlohmann::json value = toJson(L, 2, 0);
      // These kinds are one value under their own name: test.focus(true) in frame 41 gives
      // {"frame":42,"focus":true}. For the other kinds the fields of the table are put straight
      // into the line.
      if (kind == "touch" || kind == "mouse" || kind == "focus") {
        line[kind] = std::move(value);
      } else {
        if (!value.is_object()) throw std::runtime_error("it takes a table");
        for (auto& [k, v] : value.items()) {
          if (k == "frame") throw std::runtime_error("\"frame\" is always the next frame");
          line[k] = v;
        }
      }
      // Parsed at once, so a bad event fails in the test's own call and not a frame later.
      s._injected.push_back(engine::InputTimeline::parse(line.dump()));
    } catch (const std::exception& e) {
      error = "test." + kind + ": " + e.what();
    }
    if (error.empty()) return 0;
    lua_pushlstring(L, error.data(), error.size());
  }
  return lua_error(L);
}

int TestSession::luaMain(lua_State* L) {
  {
    std::string error;
    try {
      // A C++ exception must not pass through Lua's C frames, so it is caught here and raised
      // again as a Lua error.
      LuaInterface::Instance().StartMain();
    } catch (const std::exception& e) {
      error = std::string("test.main: ") + e.what();
    }
    if (error.empty()) return 0;
    lua_pushlstring(L, error.data(), error.size());
  }
  return lua_error(L);
}

int TestSession::luaFail(lua_State* L) {
  self(L)._failures.push_back(luaL_checkstring(L, 1));
  return 0;
}

int TestSession::luaFinish(lua_State* L) {
  TestSession& s = self(L);
  // Assigned and not added, because the driver counts for the whole file.
  s._passed = static_cast<int>(luaL_checkinteger(L, 1));
  s._failed = static_cast<int>(luaL_checkinteger(L, 2));
  s._finished = true;
  if (engine::Engine* e = engine::Engine::current()) e->requestQuit();
  return 0;
}

// Ends the file for a fault outside its cases. It counts as one failure, so a file that does not
// even load gives "0 passed, 1 failed" and cannot look like a success.
void TestSession::finishWith(const std::string& failure) {
  _failures.push_back(failure);
  ++_failed;
  _finished = true;
  if (engine::Engine* e = engine::Engine::current()) e->requestQuit();
}

// Runs code at the top of the stack under a traceback-free pcall with the watchdog's clock;
// returns the error text, empty on success.
std::string protectedCall(lua_State* L, int nargs) {
  int status;
  {
    luabind::detail::EntryScope entry(L);
    status = lua_pcall(L, nargs, 0, 0);
  }
  if (status == LUA_OK) return {};
  // Copied before the pop, after which Lua may free the string.
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "an error without a message";
  lua_pop(L, 1);
  return text;
}

void TestSession::Start() {
  _started = true;
  luabind::State* state = LuaInterface::Instance().state();
  if (!state) return finishWith(_file.name + ":0: the Lua state is gone");
  _L = state->lua();
  lua_State* L = _L;
  // The early exits below go back to this height, as the stack belongs to the running client.
  const int top = lua_gettop(L);
  // The driver.
  if (luaL_loadbufferx(L, kTestApiLua, std::char_traits<char>::length(kTestApiLua), "=test", "t") != LUA_OK) {
    std::string text = lua_tostring(L, -1);
    lua_settop(L, top);
    return finishWith(_file.name + ":0: the test API did not load: " + text);
  }
  lua_newtable(L);
  const luaL_Reg natives[] = {{"frame", luaFrame}, {"inject", luaInject}, {"main", luaMain},
                              {"fail", luaFail},   {"finish", luaFinish}, {nullptr, nullptr}};
  // One light pointer becomes the shared upvalue of the five functions; luaL_setfuncs takes it off
  // the stack and leaves the table, which is the chunk's single argument.
  lua_pushlightuserdata(L, this);
  luaL_setfuncs(L, natives, 1);
  int status = lua_pcall(L, 1, 1, 0);
  if (status != LUA_OK || !lua_istable(L, -1)) {
    std::string text = status != LUA_OK && lua_tostring(L, -1) ? lua_tostring(L, -1) : "no driver";
    lua_settop(L, top);
    return finishWith(_file.name + ":0: the test API did not start: " + text);
  }
  // Takes the driver off the stack and keeps it from being collected between frames.
  _driver = luaL_ref(L, LUA_REGISTRYINDEX);

  // The file itself: its top level declares the cases.
  std::error_code ec;
  std::optional<std::string> source = engine::readFileText(_file.path, ec);
  if (!source) return finishWith(_file.name + ":0: cannot read " + _file.path.string() + ": " + ec.message());
  // Packed data holds its Lua (tests too) in the client's packaged form; a test file written
  // by hand is plain text.
  if (!looksLikeText(*source)) {
    // If the packaged form cannot be read either, the source stays as it is and the load below
    // reports the error.
    if (auto packed = FileUtil::Instance().ReadLuaBytes(_file.path.string(), _file.path.filename().string(), false))
      source = std::string(packed->begin(), packed->end());
  }
  // The "@" marks a file name, so Lua's messages and the test API's places read as "name:line".
  std::string chunkName = "@" + _file.name;
  if (luaL_loadbufferx(L, source->data(), source->size(), chunkName.c_str(), "t") != LUA_OK) {
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, top);
    return finishWith(text);
  }
  // Running the file only registers its cases; they start with the first Step.
  std::string error = protectedCall(L, 0);
  lua_settop(L, top);
  if (!error.empty()) {
    // Failure lines begin with the test file's name. An error from another module, "b.lua:3: x",
    // becomes "src/a_test.lua:0: b.lua:3: x", while one that already names this file keeps its
    // line number.
    if (error.find(':') == std::string::npos || error.rfind(_file.name, 0) != 0) error = _file.name + ":0: " + error;
    finishWith(error);
  }
}

void TestSession::callDriver(const char* name, const std::string* arg) {
  lua_State* L = _L;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, _driver);
  lua_getfield(L, -1, name);
  // Leaves just the function, with the argument to go above it, as lua_pcall expects.
  lua_remove(L, -2);
  if (arg) lua_pushlstring(L, arg->data(), arg->size());
  std::string error = protectedCall(L, arg ? 1 : 0);
  lua_settop(L, top);
  if (!error.empty()) finishWith(_file.name + ":0: the test runner failed: " + error);
}

void TestSession::Step() {
  // After a failed Start or a finished file the client may still render frames; these do nothing.
  if (!_started || _finished || _driver == LUA_NOREF) return;
  callDriver("step", nullptr);
}

void TestSession::Abort(const std::string& reason) {
  if (_finished) return;
  // Without a driver there are no cases to mark, so the reason itself becomes the one failure.
  // Otherwise the driver fails the open cases and calls finish.
  if (!_started || _driver == LUA_NOREF) {
    finishWith(_file.name + ":0: " + reason);
    return;
  }
  callDriver("abort", &reason);
}

void TestSession::Deliver(int frame, engine::Input& input, const engine::InputTimeline::Sinks& sinks) {
  for (const auto& t : _injected) t.deliver(frame, input, sinks);
  // An event is dropped once its last frame has been delivered, so the list does not grow over a
  // long test.
  std::erase_if(_injected, [frame](const engine::InputTimeline& t) { return t.lastFrame() <= frame; });
}

// A file's client that hangs outside Lua (where the watchdog cannot reach) is stopped here.
constexpr int kFileSeconds = 120;

// Waits for the child, at most kFileSeconds of wall time (then kills it); false on a time-out.
bool waitFor(pid_t pid, int& status) {
  bool timedOut = false;
  // The descriptor becomes readable when the child exits, which gives poll a wait with a time
  // limit; waitpid has none.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, kFileSeconds * 1000)) < 0 && errno == EINTR) {
    }
    close(fd);
    // Zero means that the limit passed. The waitpid below is still needed after the kill, to
    // collect the child and fill in status.
    if (ready == 0) {
      kill(pid, SIGKILL);
      timedOut = true;
    }
  }
  // Without pidfd (old kernels) the wait has no limit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut;
}

// A missing file gives an empty text, which RunTests then treats as a result without a summary.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<TestFile> FindTestFiles(const fs::path& data, const std::vector<std::string>& args) {
  std::vector<TestFile> found;
  // With a "src" folder in the data only that is searched, but names stay relative to the data
  // folder.
  fs::path root = fs::is_directory(data / "src") ? data / "src" : data;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && isTestFile(it->path())) found.push_back({it->path(), nameOf(data, it->path())});
  }
  auto byName = [](const TestFile& a, const TestFile& b) { return a.name < b.name; };
  std::sort(found.begin(), found.end(), byName);
  if (args.empty()) return found;

  std::vector<TestFile> chosen;
  std::set<std::string> taken;
  auto take = [&](const TestFile& f) {
    // Compared by canonical path, so a file named by two arguments, or by two spellings of its
    // path, runs once.
    if (taken.insert(fs::weakly_canonical(f.path, ec).string()).second) chosen.push_back(f);
  };
  for (const auto& arg : args) {
    // An existing file is taken as it is, even when its name lacks the test suffix or it lies
    // outside the data folder.
    if (fs::is_regular_file(arg, ec)) {
      fs::path file = fs::absolute(arg);
      take({file, nameOf(data, file)});
      continue;
    }
    bool wild = arg.find_first_of("*?[") != std::string::npos;
    bool any = false;
    for (const auto& f : found) {
      // Patterns may leave out the Lua folder ("game/*" for "src/game/x_test.lua").
      std::string inRoot = nameOf(root, f.path);
      bool match = wild ? fnmatch(arg.c_str(), f.name.c_str(), 0) == 0 ||
                              fnmatch(arg.c_str(), inRoot.c_str(), 0) == 0 ||
                              fnmatch(arg.c_str(), f.path.filename().c_str(), 0) == 0
                        : f.name.find(arg) != std::string::npos;
      if (match) {
        take(f);
        any = true;
      }
    }
    // An argument that selects nothing stops the whole run, so a mistyped name does not pass as a
    // run without failures.
    if (!any) throw std::runtime_error("no test file matches \"" + arg + "\"");
  }
  // Sorted again, so the order of the arguments does not change the order of the run.
  std::sort(chosen.begin(), chosen.end(), byName);
  return chosen;
}

std::optional<std::pair<int, int>> ParseTestSummary(const std::string& line) {
  int passed = -1, failed = -1, used = 0;
  // sscanf returns 2 even when the text after the second number differs, so %n tells whether the
  // end was reached: "3 passed, 1 failed" sets used to 18, "3 passed, 1 fail" leaves it 0.
  if (std::sscanf(line.c_str(), "%d passed, %d failed%n", &passed, &failed, &used) != 2) return std::nullopt;
  if (used != static_cast<int>(line.size()) || passed < 0 || failed < 0) return std::nullopt;
  // Writing the line anew rules out forms that sscanf lets through, such as "03 passed" or doubled
  // spaces.
  if (line != std::to_string(passed) + " passed, " + std::to_string(failed) + " failed") return std::nullopt;
  return std::make_pair(passed, failed);
}

int RunTestFile(ClientOptions options, const TestFile& file, const fs::path& resultFile) {
  TestSession session(file);
  GameStart::RunInsteadOfMain = [&session] { session.Start(); };
  options.prepare = [&session](engine::Engine& e) { e.onRender.push_back([&session] { session.Step(); }); };
  options.finish = [&session](engine::Engine& e) {
    // Does nothing when the driver has already finished; otherwise the open cases fail with this
    // reason.
    session.Abort("the run ended at frame " + std::to_string(e.time().frameCount()) +
                  (GameStart::StartFailed() ? ": the start sequence stopped (see the log)" : " before the cases finished"));
  };
  options.extraInput = [&session](int frame, engine::Input& input, const engine::InputTimeline::Sinks& sinks) {
    session.Deliver(frame, input, sinks);
  };
  if (options.frames <= 0) options.frames = kFrameCap;
  int status = RunClient(options);
  // The function refers to the local session, so it must not stay behind in the static slot.
  GameStart::RunInsteadOfMain = nullptr;
  // Covers a client that returned without reaching the finish hook.
  if (!session.Finished()) session.Abort("the client ended with status " + std::to_string(status));

  std::string text;
  for (const auto& line : session.failures()) text += line + "\n";
  // Written last: a result file that was cut short has no valid last line, which RunTests notices.
  text += std::to_string(session.passed()) + " passed, " + std::to_string(session.failed()) + " failed\n";
  std::ofstream out(resultFile, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) {
    std::fprintf(stderr, "vastmoor test: cannot write %s\n", resultFile.c_str());
    return 1;
  }
  // The client's own status counts as well, so a run whose cases passed but whose client failed
  // returns 1.
  return session.failed() == 0 && status == kClientOk ? 0 : 1;
}

int RunTests(const TestRunOptions& options) {
  std::vector<TestFile> files;
  try {
    files = FindTestFiles(options.data, options.args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vastmoor test: %s\n", e.what());
    return kClientBadUsage;
  }
  std::error_code ec;
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  std::string pattern = (fs::temp_directory_path(ec) / "vastmoor-test-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  if (!made) {
    std::perror("vastmoor test: mkdtemp");
    return 1;
  }
  fs::path work = made;
  int passed = 0, failed = 0, index = 0;
  for (const auto& file : files) {
    ++index;
    fs::path result = work / ("result" + std::to_string(index));
    fs::path log = work / ("log" + std::to_string(index));
    // A fresh persistent folder too: stored preferences do not pass from one file to the next.
    fs::path persistent = work / ("persistent" + std::to_string(index));
    std::vector<std::string> args = {options.program.string(), "test", "--data", options.data.string(),
                                     "--platform", options.platform, "--persistent", persistent.string(),
                                     "--one", file.path.string(), "--one-name", file.name,
                                     "--result", result.string()};
    // The pointers lead into the strings of args, which must stay unchanged until the child is
    // spawned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error joins standard output in the log, whose end is shown if the child leaves no
    // result.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno, hence
    // strerror(spawned) below.
    int spawned = posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool timedOut = false;
    if (spawned == 0) timedOut = !waitFor(pid, status);
    std::vector<std::string> lines = linesOf(readAll(result));
    std::optional<std::pair<int, int>> counts;
    if (!lines.empty()) counts = ParseTestSummary(lines.back());
    if (counts) {
      // Without the summary the remaining lines are the failures, printed as they are.
      lines.pop_back();
      for (const auto& line : lines) std::printf("%s\n", line.c_str());
      passed += counts->first;
      failed += counts->second;
      continue;
    }
    // No summary: the child crashed or could not start.
    std::string how = spawned != 0 ? std::string("could not start: ") + std::strerror(spawned)
                      : timedOut ? "ran longer than " + std::to_string(kFileSeconds) + " s and was stopped"
                      : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                            : "ended with status " + std::to_string(WEXITSTATUS(status));
    std::printf("%s:0: the test client %s without a result; the end of its log:\n", file.name.c_str(), how.c_str());
    std::vector<std::string> logLines = linesOf(readAll(log));
    // Shows at most the last 15 lines: a log of 40 lines starts at index 25, a shorter one at 0.
    size_t from = logLines.size() > 15 ? logLines.size() - 15 : 0;
    for (size_t i = from; i < logLines.size(); ++i) std::printf("  | %s\n", logLines[i].c_str());
    // A child without a result counts as one failure, whatever the number of its cases.
    ++failed;
  }
  fs::remove_all(work, ec);
  // The grand total has the same form as the summary of a single file.
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace vastmoor
