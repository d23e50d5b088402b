// FunctionUtil's files and folders, zip extraction and gzip.
#include "framework/luaapi/FunctionUtilFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "framework/boot/TaskProxy.h"
#include "framework/files/Gzip.h"
#include "framework/files/ZipExtract.h"

namespace vastmoor {

namespace fs = std::filesystem;

namespace {

// Gives scripts file and folder operations, text reading, zip extraction and gzip. Most file
// failures are raised as a filesystem_error carrying the path and the system's error code. Text is
// decoded according to its byte-order mark, and folder copies recurse while tracking the folders
// still being copied. UnZipFile checks that the archive exists and hands a coroutine to TaskProxy,
// which walks the entries over several frames and reports through the callbacks.
[[noreturn]] void raise(const std::string& what, const std::string& path, std::error_code ec) {
  throw fs::filesystem_error(what, fs::path(path), ec);
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past 0x10FFFF have no valid UTF-8 form, so they are replaced before the
  // length is chosen; U+FFFD then takes the three-byte branch.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, is split into 4, 6 and 6 bits and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 or UTF-32 code units after a byte-order mark, to UTF-8; broken pairs and a cut last
// unit become U+FFFD.
std::string fromWide(std::string_view body, int unit, bool bigEndian) {
  std::string out;
  out.reserve(body.size());
  auto at = [&](std::size_t i) {
    char32_t v = 0;
    for (int b = 0; b < unit; ++b) {
      // Bytes are taken from the most significant down, which for little-endian means from the
      // back of the unit: AC 20 is read as 20, then AC, giving 0x20AC.
      auto byte = static_cast<unsigned char>(body[i + static_cast<std::size_t>(bigEndian ? b : unit - 1 - b)]);
      v = (v << 8) | byte;
    }
    return v;
  };
  const std::size_t n = body.size() / static_cast<std::size_t>(unit);
  for (std::size_t k = 0; k < n; ++k) {
    char32_t c = at(k * static_cast<std::size_t>(unit));
    // A high surrogate counts as a pair only if a low one follows: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600, and the extra ++k skips the second unit. Otherwise c stays a lone
    // surrogate, which appendUtf8 replaces, and the next unit is read on its own.
    if (unit == 2 && c >= 0xD800 && c <= 0xDBFF && k + 1 < n) {
      char32_t lo = at((k + 1) * 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++k;
      }
    }
    appendUtf8(out, c);
  }
  if (body.size() % static_cast<std::size_t>(unit)) appendUtf8(out, 0xFFFD);
  return out;
}

void copyFolder(const fs::path& source, const fs::path& target, bool overwrite, std::set<fs::path>& open) {
  // A folder that links back to one being copied would never end.
  std::error_code ec;
  // The canonical path has its links resolved, so a link back to an open folder yields a path
  // already in the set.
  fs::path real = fs::canonical(source, ec);
  if (ec) raise("CopyDirectory", source.string(), ec);
  if (!open.insert(real).second)
    throw fs::filesystem_error("CopyDirectory: the folder leads back into itself", source,
                               std::make_error_code(std::errc::too_many_symbolic_link_levels));
  std::vector<fs::path> folders, files;
  // Both lists are complete before the target is created, so a target newly made directly inside
  // source is not picked up at this level. is_directory follows links, so a linked folder is
  // copied as a real one.
  for (const auto& e : fs::directory_iterator(source)) (e.is_directory() ? folders : files).push_back(e.path());
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  fs::create_directories(target);
  for (const auto& f : files)
    fs::copy_file(f, target / f.filename(), overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
  for (const auto& d : folders) copyFolder(d, target / d.filename(), overwrite, open);
  // Only folders still being copied may block an insert. Without this erase, two links side by
  // side to the same folder would be taken for a loop.
  open.erase(real);
}

const char* outcomeText(ZipOutcome o) {
  switch (o) {
    case ZipOutcome::Unsafe: return "its name is absolute or leads out of the folder";
    case ZipOutcome::SymbolicLink: return "symbolic links are not extracted";
    case ZipOutcome::ThroughLink: return "its path runs through a symbolic link";
    default: return "";
  }
}

}  // namespace

std::string FunctionUtilFiles::ReadAllText(const std::string& path) {
  std::error_code ec;
  auto text = engine::readFileText(path, ec);
  if (!text) raise("ReadAllText", path, ec);
  std::string_view t = *text;
  auto starts = [&](std::string_view bom) { return t.substr(0, bom.size()) == bom; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return std::string(t.substr(3));
  // This test must come before the UTF-16 one, because FF FE 00 00 also begins with FF FE. The sv
  // suffix keeps the zero bytes, which would end a plain C string.
  if (starts("\xFF\xFE\0\0"sv)) return fromWide(t.substr(4), 4, false);
  if (starts("\0\0\xFE\xFF"sv)) return fromWide(t.substr(4), 4, true);
  if (starts("\xFF\xFE"sv)) return fromWide(t.substr(2), 2, false);
  if (starts("\xFE\xFF"sv)) return fromWide(t.substr(2), 2, true);
  return std::move(*text);
}

void FunctionUtilFiles::DeleteFile(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder passes this test and unlink
  // removes the link, not the folder.
  if (fs::is_directory(fs::symlink_status(path, ec)))
    raise("DeleteFile: the path is a folder", path, std::make_error_code(std::errc::is_a_directory));
  // ENOTDIR means that a parent in the path is a file, so the file cannot exist either and counts
  // as already gone.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    raise("DeleteFile", path, std::error_code(errno, std::generic_category()));
}

bool FunctionUtilFiles::FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code form makes a path that cannot be examined count as false instead of throwing.
  return fs::is_regular_file(path, ec);
}

bool FunctionUtilFiles::DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void FunctionUtilFiles::CreateDirectory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // The second test catches a path that gave no error but still is not a folder; ec is empty then,
  // so not_a_directory is supplied.
  if (ec || !fs::is_directory(path))
    raise("CreateDirectory", path, ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

void FunctionUtilFiles::DirectoryDelete(const std::string& path, bool recursive) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (!fs::exists(st)) raise("DirectoryDelete", path, std::make_error_code(std::errc::no_such_file_or_directory));
  // Links are let through, even broken ones, and both calls below remove the link itself and leave
  // its target alone. Without recursive, a folder that still has entries makes remove throw.
  if (!fs::is_directory(st) && !fs::is_symlink(st))
    raise("DirectoryDelete: the path is not a folder", path, std::make_error_code(std::errc::not_a_directory));
  if (recursive)
    fs::remove_all(path);
  else
    fs::remove(path);
}

void FunctionUtilFiles::CopyDirectory(const std::string& sourceDir, const std::string& targetDir, bool overwrite) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw fs::filesystem_error("Source directory not found: " + sourceDir,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  std::set<fs::path> open;
  copyFolder(sourceDir, targetDir, overwrite, open);
}

void FunctionUtilFiles::UnZipFile(const std::string& zipPath, const std::string& outPath, Callback complete,
                                  ProgressCallback progress) {
  std::error_code ec;
  // This check runs in the caller, before a task exists, and a failure here is logged, not thrown.
  if (!fs::is_regular_file(zipPath, ec)) {
    engine::Log::error("file doesn't exist:" + zipPath);
    return;
  }
  TaskProxy::Run(UnZipTask(zipPath, outPath, std::move(complete), std::move(progress)), "UnZipFile");
}

// The strings and callbacks are taken by value because the coroutine outlives the call that starts
// it; references could dangle after the first wait.
engine::Task FunctionUtilFiles::UnZipTask(std::string zipPath, std::string outPath, Callback complete,
                                          ProgressCallback progress) {
  std::error_code ec;
  const auto total = static_cast<double>(fs::file_size(zipPath, ec));
  if (ec) throw ZipError("UnZipFile: " + zipPath + ": " + ec.message());
  // Every failure names the function, so the task's error line says what failed.
  auto named = [](const ZipError& e) { return ZipError(std::string("UnZipFile: ") + e.what()); };
  // The lambda is called on the spot so that walk can be initialised from inside a try block and
  // still be used after it.
  ZipWalk walk = [&] {
    try {
      return ZipWalk::OpenFile(zipPath);
    } catch (const ZipError& e) {
      throw named(e);
    }
  }();
  std::unique_ptr<ZipOutFolder> out;
  try {
    out = std::make_unique<ZipOutFolder>(outPath);
  } catch (const ZipError& e) {
    throw named(e);
  }
  int counter = kEntriesPerFrame;
  ZipEntry entry;
  for (;;) {
    bool more = false;
    try {
      more = walk.Next(entry);
    } catch (const ZipError& e) {
      throw named(e);
    }
    if (!more) break;
    // Starting from 5, entries one to four see 5, 4, 3 and 2, and the fifth sees 1 and waits for
    // the next frame. The reset then lets entries five to nine through before the tenth waits. The
    // entry has already been read by then and is extracted after the wait.
    if (counter-- == 1) {
      co_await engine::NextFrame{};
      counter = kEntriesPerFrame;
    }
    ZipOutcome outcome;
    try {
      outcome = ExtractEntry(walk, *out, entry, kCopyChunk);
    } catch (const ZipError& e) {
      throw named(e);
    }
    // An entry left out does not stop the loop; it still reaches the progress call below.
    if (outcome != ZipOutcome::Written && outcome != ZipOutcome::Folder)
      engine::Log::warning("UnZipFile: " + zipPath + ": entry '" + entry.name + "' left out: " + outcomeText(outcome));
    // The share is measured in archive bytes consumed, not in entries, and is capped at 1. A total
    // of zero reports 1 instead of dividing by zero.
    if (progress) progress(total > 0 ? std::min(1.0, static_cast<double>(walk.consumed()) / total) : 1.0);
  }
  // The archive is still open while complete runs, so the callback must not count on it being
  // closed.
  if (complete) complete();
  walk.Close();
}

FunctionUtilFiles::Bytes FunctionUtilFiles::Compress(std::span<const std::uint8_t> bytes) {
  return GzipCompress(bytes);
}

FunctionUtilFiles::Bytes FunctionUtilFiles::Decompress(std::span<const std::uint8_t> bytes) {
  // The limit is read on each call, so a changed DecompressLimit applies from the next call on.
  return GzipDecompress(bytes, DecompressLimit);
}

}  // namespace vastmoor
