#include "engine/assets/ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/assets/Utf8.h"

namespace engine {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::size_t kLocalLen = 30;
constexpr std::size_t kCentralLen = 46;
constexpr std::size_t kEndLen = 22;
constexpr std::size_t kZip64LocatorLen = 20;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;

constexpr std::uint32_t kScratchMax = 1u << 20;
constexpr std::uint32_t kSlack = 258;  // zlib's fast loop wants this much output room

// Bounds are checked by the callers before every read.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Extra fields the full reader acts on (zip64 sizes, Info-ZIP unicode names) send the
// archive there; so does a field list that does not add up.
bool plainExtra(const std::uint8_t* p, std::size_t len) {
  while (len > 0) {
    if (len < 4) return false;
    const std::uint16_t id = u16(p);
    const std::size_t size = u16(p + 2);
    if (id == 0x0001 || id == 0x7075 || size > len - 4) return false;
    p += 4 + size;
    len -= 4 + size;
  }
  return true;
}

bool plainName(std::string_view name, std::uint16_t flags) {
  if (name.empty()) return false;
  bool ascii = true;
  for (char c : name) {
    if (c == '\0') return false;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  // Names outside ASCII are guessed at by the full reader unless flagged as UTF-8.
  return ascii || ((flags & kFlagUtf8) && utf8::valid(name));
}

// One raw-inflate state per thread, reset between entries instead of rebuilt.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The bytes one whole stream inflates to, at most outLen; -1 when it is broken, does
  // not end there, or leaves input over.
  std::int64_t inflateAll(const std::uint8_t* in, std::uint32_t inLen, std::uint8_t* out, std::uint32_t outLen) {
    if (!ok_ || inflateReset(&z_) != Z_OK) return -1;
    std::uint8_t spare = 0;
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = inLen;
    z_.next_out = outLen ? out : &spare;
    z_.avail_out = outLen;
    if (inflate(&z_, Z_FINISH) != Z_STREAM_END || z_.avail_in != 0) return -1;
    return static_cast<std::int64_t>(outLen - z_.avail_out);
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// An inflater and a scratch buffer, lent to one read at a time and kept for the next. Not
// thread_local: a thread's first thread_local with a destructor takes the dynamic loader's
// lock, which a GL driver loading on another thread holds for tens of milliseconds.
struct Workspace {
  Inflater inflater;
  Bytes scratch;

  class Lease {
   public:
    Lease() {
      std::lock_guard lock(mutex());
      auto& free = kept();
      if (!free.empty()) {
        ws_ = std::move(free.back());
        free.pop_back();
      }
      if (!ws_) ws_ = std::make_unique<Workspace>();
    }
    ~Lease() {
      std::lock_guard lock(mutex());
      if (kept().size() < kKept) kept().push_back(std::move(ws_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Workspace* operator->() const { return ws_.get(); }

   private:
    static constexpr std::size_t kKept = 16;  // more than the asset workers
    static std::mutex& mutex() {
      static std::mutex m;
      return m;
    }
    static std::vector<std::unique_ptr<Workspace>>& kept() {
      static auto* v = new std::vector<std::unique_ptr<Workspace>>();  // used by workers until exit
      return *v;
    }
    std::unique_ptr<Workspace> ws_;
  };
};

}  // namespace

std::optional<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < kEndLen) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  // The end record sits right before a comment that runs to the end of the file.
  std::size_t end = n - kEndLen;
  const std::size_t lowest = n - kEndLen > 0xFFFF ? n - kEndLen - 0xFFFF : 0;
  for (;; --end) {
    if (u32(b + end) == kEndSig && end + kEndLen + u16(b + end + 20) == n) break;
    if (end == lowest) return std::nullopt;
  }
  const std::uint8_t* e = b + end;
  const std::uint16_t disk = u16(e + 4), cdDisk = u16(e + 6);
  const std::uint16_t onDisk = u16(e + 8), total = u16(e + 10);
  const std::uint32_t cdSize = u32(e + 12), cdOffset = u32(e + 16);
  if (disk != 0 || cdDisk != 0 || onDisk != total || total == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF)
    return std::nullopt;
  if (end >= kZip64LocatorLen && u32(b + end - kZip64LocatorLen) == kZip64LocatorSig) return std::nullopt;
  // The directory ends exactly where the end record starts.
  if (cdOffset > end || cdSize != end - cdOffset) return std::nullopt;
  ZipReader z(bytes);
  if (!z.parseDirectory(cdOffset, cdSize, total)) return std::nullopt;
  return z;
}

bool ZipReader::parseDirectory(std::size_t offset, std::size_t size, std::size_t count) {
  const std::uint8_t* b = bytes_.data();
  const std::size_t stop = offset + size;
  entries_.reserve(count);
  std::size_t at = offset;
  for (std::size_t i = 0; i < count; ++i) {
    if (stop - at < kCentralLen) return false;
    const std::uint8_t* c = b + at;
    if (u32(c) != kCentralSig) return false;
    const std::uint16_t version = u16(c + 6), flags = u16(c + 8);
    const std::uint32_t stamp = u32(c + 12);
    const std::size_t nameLen = u16(c + 28), extraLen = u16(c + 30), commentLen = u16(c + 32);
    const std::uint32_t localOffset = u32(c + 42);
    const std::size_t recordLen = kCentralLen + nameLen + extraLen + commentLen;
    if (stop - at < recordLen || u16(c + 34) != 0) return false;
    if (flags & (kFlagEncrypted | kFlagDescriptor)) return false;
    Entry entry;
    entry.name = std::string_view(reinterpret_cast<const char*>(c + kCentralLen), nameLen);
    entry.method = u16(c + 10);
    entry.crc = u32(c + 16);
    entry.packedSize = u32(c + 20);
    entry.size = u32(c + 24);
    if (entry.method != kStored && entry.method != kDeflated) return false;
    if (entry.method == kStored && entry.packedSize != entry.size) return false;
    if (entry.packedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF || localOffset == 0xFFFFFFFF) return false;
    if (!plainName(entry.name, flags) || !plainExtra(c + kCentralLen + nameLen, extraLen)) return false;
    if (!checkLocalHeader(entry, version, flags, stamp, localOffset, offset, entry)) return false;
    entries_.push_back(entry);
    at += recordLen;
  }
  if (at != stop) return false;
  // Sorted, so a lookup is a binary search and duplicate names sit side by side.
  const auto byName = [](const Entry& x, const Entry& y) { return x.name < y.name; };
  std::sort(entries_.begin(), entries_.end(), byName);
  const auto sameName = [](const Entry& x, const Entry& y) { return x.name == y.name; };
  return std::adjacent_find(entries_.begin(), entries_.end(), sameName) == entries_.end();
}

bool ZipReader::checkLocalHeader(const Entry& central, std::uint16_t version, std::uint16_t flags, std::uint32_t stamp,
                                 std::size_t localOffset, std::size_t directoryStart, Entry& out) const {
  // Every entry's header and data lie before the central directory.
  if (localOffset > directoryStart || directoryStart - localOffset < kLocalLen) return false;
  const std::uint8_t* l = bytes_.data() + localOffset;
  if (u32(l) != kLocalSig) return false;
  if (u16(l + 4) != version || u16(l + 6) != flags || u16(l + 8) != central.method || u32(l + 10) != stamp ||
      u32(l + 14) != central.crc || u32(l + 18) != central.packedSize || u32(l + 22) != central.size)
    return false;
  const std::size_t nameLen = u16(l + 26), extraLen = u16(l + 28);
  const std::size_t room = directoryStart - localOffset - kLocalLen;
  if (nameLen + extraLen > room || central.packedSize > room - nameLen - extraLen) return false;
  if (std::string_view(reinterpret_cast<const char*>(l + kLocalLen), nameLen) != central.name) return false;
  if (!plainExtra(l + kLocalLen + nameLen, extraLen)) return false;
  out.dataOffset = localOffset + kLocalLen + nameLen + extraLen;
  return true;
}

const ZipReader::Entry* ZipReader::find(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  return it == entries_.end() || it->name != name ? nullptr : &*it;
}

std::optional<std::span<const std::uint8_t>> ZipReader::storedView(const Entry& entry) const {
  if (entry.method != kStored) return std::nullopt;
  std::span<const std::uint8_t> data(bytes_.data() + entry.dataOffset, entry.size);
  if (crc32_z(0, data.data(), data.size()) != entry.crc) return std::nullopt;
  return data;
}

std::optional<Bytes> ZipReader::read(const Entry& entry) const {
  Bytes out;
  if (!readInto(entry, out)) return std::nullopt;
  return out;
}

bool ZipReader::readInto(const Entry& entry, Bytes& out) const {
  const std::uint8_t* data = bytes_.data() + entry.dataOffset;
  if (entry.method == kStored) {
    out.assign(data, data + entry.size);
    return crc32_z(0, out.data(), out.size()) == entry.crc;
  }
  Workspace::Lease lease;
  Inflater& inflater = lease->inflater;
  if (entry.size <= kScratchMax) {
    // Small entries inflate into a scratch buffer with room past their end, where zlib
    // keeps to its fast loop up to the last byte; the copy out costs less than that.
    Bytes& scratch = lease->scratch;
    if (scratch.size() < entry.size + kSlack) scratch.resize(entry.size + kSlack);
    const auto room = static_cast<std::uint32_t>(entry.size + kSlack);
    if (inflater.inflateAll(data, entry.packedSize, scratch.data(), room) != entry.size) return false;
    out.assign(scratch.data(), scratch.data() + entry.size);
  } else {
    out.resize(entry.size);
    if (inflater.inflateAll(data, entry.packedSize, out.data(), entry.size) != entry.size) return false;
  }
  return crc32_z(0, out.data(), out.size()) == entry.crc;
}

}  // namespace engine
