// gzip through zlib against the gzip tool both ways, and the streams it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/files/Gzip.h"
#include "framework/files/test/ZipTestSupport.h"

namespace vastmoor {
namespace {

using namespace ziptest;
using ::testing::HasSubstr;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

std::string sample() {
  std::string s;
  for (int i = 0; i < 30000; ++i) s += static_cast<char>((i * 2654435761u >> 13) % 7 + 'a');
  return s + std::string(5000, '\0');
}

// Guards against our gzip output that gunzip cannot read, or gzip's own output that we cannot read: zero bytes,
// a short text and a larger sample, both ways.
TEST(GzipPeer, GunzipReadsOursAndWeReadGzips) {
  Scratch s;
  for (const std::string& input : {std::string(), std::string("hello gzip"), sample()}) {
    auto packed = GzipCompress(bytes(input));
    writeFile(s / "ours.gz", text(packed));
    ASSERT_EQ(sh("gunzip -c " + quoted(s / "ours.gz") + " > " + quoted(s / "ours.out")), 0) << input.size();
    EXPECT_EQ(readFile(s / "ours.out"), input);
    EXPECT_EQ(text(GzipDecompress(packed, 1 << 20)), input);

    writeFile(s / "theirs", input);
    ASSERT_EQ(sh("gzip -9 -c " + quoted(s / "theirs") + " > " + quoted(s / "theirs.gz")), 0);
    EXPECT_EQ(text(GzipDecompress(bytes(readFile(s / "theirs.gz")), 1 << 20)), input) << input.size();
  }
  // gzip reads concatenated members as one stream; so do we.
  ASSERT_EQ(sh("cd " + quoted(s.root.string()) + " && printf one | gzip > two.gz && printf two | gzip >> two.gz"), 0);
  EXPECT_EQ(text(GzipDecompress(bytes(readFile(s / "two.gz")), 1 << 20)), "onetwo");
}

// Guards against bytes that are not gzip, a cut stream or a stream past the size limit giving partial data or
// exhausting memory instead of a clear error.
TEST(Gzip, RefusedStreams) {
  auto packed = GzipCompress(bytes(sample()));
  auto cut = packed;
  cut.resize(cut.size() / 2);
  auto damaged = packed;
  damaged[packed.size() - 6] ^= 0xff;  // the CRC
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    std::uint64_t limit;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, 1 << 20, "unexpected end"},
      {"not gzip", bytes("plain text, not gzip"), 1 << 20, "incorrect header check"},
      {"cut", cut, 1 << 20, "unexpected end"},
      {"bad crc", damaged, 1 << 20, "incorrect data check"},
      {"past the limit", packed, 1000, "expands past the limit of 1000 bytes"},
  };
  for (const auto& c : cases) {
    try {
      GzipDecompress(c.in, c.limit);
      ADD_FAILURE() << c.what << " decompressed";
    } catch (const GzipError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
  }
  EXPECT_EQ(GzipDecompress(packed, sample().size()).size(), sample().size()) << "a limit equal to the size holds";
}

// Guards against a small bomb (256 MiB of zeros packs to a quarter MiB) being inflated to the end before the limit
// is checked.
TEST(Gzip, BombStopsAtTheLimit) {
  std::vector<std::uint8_t> zeros(16 << 20, 0);
  auto packed = GzipCompress(zeros);
  // Sixteen copies of the member: one stream that expands to 256 MiB.
  std::vector<std::uint8_t> bomb;
  for (int i = 0; i < 16; ++i) bomb.insert(bomb.end(), packed.begin(), packed.end());
  try {
    GzipDecompress(bomb, 8 << 20);
    ADD_FAILURE() << "the bomb decompressed";
  } catch (const GzipError& e) {
    EXPECT_THAT(e.what(), HasSubstr("expands past the limit"));
  }
}

}  // namespace
}  // namespace vastmoor
