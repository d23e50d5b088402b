/*
 * Keeps the process's application state in one lazily built object and answers questions about the
 * machine it runs on. Setters store plain values, while focus and quit changes also run handlers
 * kept in maps by id, taken from a copy of the map so that handlers may change the registrations.
 * Device facts are gathered from kernel and system files through small text parsers on the first
 * request, then kept in the instance. Resetting drops the instance with its handlers and cached
 * facts, and the render settings with it.
 */
#include "engine/Application.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "engine/render/QualitySettings.h"

namespace engine {

namespace {

struct PlatformEntry {
  RuntimePlatform platform;
  const char* name;
};

// Read in both directions: parsePlatform goes from name to value and platformName from value to
// name, so each name and each platform may appear only once.
constexpr std::array<PlatformEntry, 8> kPlatforms{{
    {RuntimePlatform::LinuxPlayer, "linux"},
    {RuntimePlatform::Android, "android"},
    {RuntimePlatform::IPhonePlayer, "ios"},
    {RuntimePlatform::WindowsPlayer, "windows-player"},
    {RuntimePlatform::WindowsEditor, "windows-editor"},
    {RuntimePlatform::OSXEditor, "macos-editor"},
    {RuntimePlatform::WebGLPlayer, "webgl"},
    {RuntimePlatform::OSXPlayer, "macos-player"},
}};

// A function-local static is built on first use, so instance() works even when called during
// another file's static initialization.
std::unique_ptr<Application>& slot() {
  static std::unique_ptr<Application> app;
  return app;
}

// A device fact file, or nothing when the system has none.
std::string readFile(const char* path) {
  std::error_code ec;
  return readFileText(path, ec).value_or("");
}

std::string firstLine(std::string text) {
  auto end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The value after "name :" on the first line that starts with name, or empty.
std::string_view fieldValue(std::string_view text, std::string_view name) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // May step one past the end on a last line without a newline; the loop condition then stops
    // before substr sees it.
    pos = end + 1;
    if (line.substr(0, name.size()) != name) continue;
    size_t colon = line.find(':', name.size());
    if (colon == std::string_view::npos) continue;
    // Only blanks may sit between the name and the colon.
    if (line.substr(name.size(), colon - name.size()).find_first_not_of(" \t") != std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    size_t first = value.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : value.substr(first);
  }
  return {};
}

// Leading decimal digits of text as a number, saturated to int; 0 when none.
long long leadingNumber(std::string_view text) {
  long long value = 0;
  // Parsing stops at the first non-digit, so "2400.000" gives 2400 and "16384 kB" gives 16384.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<int>::max();
  if (ec != std::errc() || value < 0) return 0;
  (void)ptr;
  // May still exceed int, so callers scale first and pass the result through clampInt.
  return value;
}

// Only the upper side is limited, because leadingNumber never returns a negative value.
int clampInt(long long value) {
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

std::filesystem::path defaultPersistentPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, since it would make the folder depend on the current
  // directory.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "vastmoor";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local/share/vastmoor";
  return std::filesystem::temp_directory_path() / "vastmoor";
}

SystemInfo readSystemInfo() {
  SystemInfo info;
  info.supportsInstancing = true;
  info.graphicsDeviceName = "Vastmoor Headless";
  info.processorFrequency = cpuMHzFromCpuInfo(readFile("/proc/cpuinfo"));
  if (info.processorFrequency == 0) {
    // Arm kernels leave the speed out of cpuinfo; the cpufreq value is in kHz.
    long long khz = leadingNumber(firstLine(readFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")));
    // For example, 2400000 kHz becomes 2400 MHz; a missing file reads as empty text and leaves 0.
    info.processorFrequency = clampInt(khz / 1000);
  }
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, yet at least one processor must
  // exist.
  info.processorCount = cores == 0 ? 1 : static_cast<int>(cores);
  info.systemMemorySize = memoryMBFromMemInfo(readFile("/proc/meminfo"));

  info.deviceModel = firstLine(readFile("/sys/class/dmi/id/product_name"));
  if (info.deviceModel.empty()) info.deviceModel = "Vastmoor Headless";
  std::array<char, 256> host{};
  // Offering one byte less than the zero-filled buffer keeps a terminator in place even if a long
  // name is cut off unterminated.
  if (gethostname(host.data(), host.size() - 1) == 0 && host[0]) info.deviceName = host.data();
  if (info.deviceName.empty()) info.deviceName = "localhost";
  info.deviceUniqueIdentifier = firstLine(readFile("/etc/machine-id"));
  if (info.deviceUniqueIdentifier.empty()) info.deviceUniqueIdentifier = fmt::format("{:032x}", gethostid());

  std::string pretty;
  std::string osRelease = readFile("/etc/os-release");
  size_t at = osRelease.find("PRETTY_NAME=");
  if (at != std::string::npos) {
    // 12 is the length of "PRETTY_NAME=", so the text starts right at the value, which may be
    // quoted.
    pretty = firstLine(osRelease.substr(at + 12));
    if (pretty.size() >= 2 && pretty.front() == '"' && pretty.back() == '"')
      pretty = pretty.substr(1, pretty.size() - 2);
  }
  utsname uts{};
  std::string kernel = uname(&uts) == 0 ? fmt::format("{} {}", uts.sysname, uts.release) : "Linux";
  info.operatingSystem = pretty.empty() ? kernel : fmt::format("{} {}", kernel, pretty);
  return info;
}

}  // namespace

std::optional<RuntimePlatform> parsePlatform(std::string_view name) {
  for (const auto& entry : kPlatforms)
    if (name == entry.name && entry.platform != RuntimePlatform::OSXPlayer) return entry.platform;
  return std::nullopt;
}

const char* platformName(RuntimePlatform platform) {
  for (const auto& entry : kPlatforms)
    if (entry.platform == platform) return entry.name;
  return "unknown";
}

bool isEditor(RuntimePlatform platform) {
  return platform == RuntimePlatform::OSXEditor || platform == RuntimePlatform::WindowsEditor;
}

bool isMobile(RuntimePlatform platform) {
  return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

int cpuMHzFromCpuInfo(std::string_view cpuinfo) {
  std::string_view value = fieldValue(cpuinfo, "cpu MHz");
  return clampInt(leadingNumber(value));
}

// The kernel reports kB, so 16384000 becomes 16000 MB. Dividing before clamping keeps large sizes
// exact.
int memoryMBFromMemInfo(std::string_view meminfo) {
  std::string_view value = fieldValue(meminfo, "MemTotal");
  return clampInt(leadingNumber(value) / 1024);
}

Application& Application::instance() {
  auto& app = slot();
  if (!app) app.reset(new Application());
  return *app;
}

// References obtained earlier from instance() dangle after this call, and handler ids start again
// from 1.
void Application::reset() {
  slot().reset(new Application());
  render::QualitySettings::reset();
  render::RenderSettings::reset();
}

Application::Application() : persistent_(defaultPersistentPath()) {}

void Application::setDataPath(std::filesystem::path path) {
  // The streaming-assets folder follows the data folder until someone sets it apart.
  if (streaming_.empty() || streaming_ == data_) streaming_ = path;
  // Must come after the comparison above, which needs the old data folder to tell whether the
  // streaming folder was still following it.
  data_ = std::move(path);
}

// The error_code overload turns a failure, such as a deleted current folder, into an empty path
// instead of an exception.
std::filesystem::path Application::workingFolder() const {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path{} : cwd;
}

bool Application::setScreenSize(int width, int height) {
  if (width < 1 || height < 1) {
    Log::error(fmt::format("Application: screen size {}x{} refused, keeping {}x{}", width, height, screenWidth_,
                           screenHeight_));
    return false;
  }
  screenWidth_ = width;
  screenHeight_ = height;
  return true;
}

void Application::setFocus(bool focused) {
  if (focused == focused_) return;
  // Stored before the handlers run, so they see the new state through isFocused().
  focused_ = focused;
  // A copy, so that a handler may remove itself or others.
  auto handlers = focusHandlers_;
  // Handlers run in ascending id order, which is registration order. One removed during this round
  // is still called, because the copy holds it.
  for (auto& [id, handler] : handlers)
    if (handler) handler(focused);
}

// All three handler maps draw from the same counter, so an id is unique across them; the first is
// 1.
int Application::onFocusChanged(std::function<void(bool)> handler) {
  focusHandlers_[nextId_] = std::move(handler);
  return nextId_++;
}

void Application::removeFocusHandler(int id) { focusHandlers_.erase(id); }

int Application::addWantsToQuit(std::function<bool()> handler) {
  wantsToQuit_[nextId_] = std::move(handler);
  return nextId_++;
}

void Application::removeWantsToQuit(int id) { wantsToQuit_.erase(id); }

int Application::onQuitting(std::function<void()> handler) {
  quitting_[nextId_] = std::move(handler);
  return nextId_++;
}

void Application::removeQuittingHandler(int id) { quitting_.erase(id); }

bool Application::quit(int exitCode) {
  // Once accepted, a quit stays accepted: later calls keep the first exit code and run no
  // handlers.
  if (quitRequested_) return true;
  if (askingToQuit_) return false;  // a handler asking again answers nothing new
  askingToQuit_ = true;
  auto asked = wantsToQuit_;
  bool allowed = true;
  // Every handler hears the request, even after one refused.
  for (auto& [id, handler] : asked)
    if (handler && !handler()) allowed = false;
  askingToQuit_ = false;
  if (!allowed) return false;
  // Flag and code are set before the quitting handlers run, so these can read exitCode(), and a
  // nested quit() returns true at once instead of firing them again.
  quitRequested_ = true;
  exitCode_ = exitCode;
  auto handlers = quitting_;
  for (auto& [id, handler] : handlers)
    if (handler) handler();
  return true;
}

const SystemInfo& Application::systemInfo() {
  // Later calls return the cached facts, so changes such as a new host name don't show until
  // reset().
  if (!info_) info_ = readSystemInfo();
  return *info_;
}

const char* Application::engineVersion() { return "0.1.0"; }

bool Application::setSkinWeights(int count) {
  if (count != 1 && count != 2 && count != 4) return false;
  skinWeights_ = count;
  return true;
}

std::string newGuid() {
  // Straight from the system's entropy source, so two processes never share a sequence.
  std::random_device rd;
  std::array<unsigned char, 16> b{};
  // Four 32-bit draws fill the 16 bytes, each split low byte first.
  for (size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t v = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
  }
  // The masks keep the random low bits: 0xab becomes 0x4b here, and 0xff becomes 0xbf in the next
  // step.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 digits plus 4 dashes
    // fill the 36 reserved characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

}  // namespace engine
