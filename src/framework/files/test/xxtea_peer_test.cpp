// Cross-check of the file codecs against an independent XXTEA (the node package
// xxtea-node in tests/peers), through real files in both directions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/files/LuaCodec.h"

namespace vastmoor {
namespace {

namespace fs = std::filesystem;

const fs::path kPeers = fs::path(VM_SOURCE_DIR) / "tests" / "peers";

// Writes two lowercase digits per byte, high half first, so 0x4f gives 4f. Empty input becomes
// "-", because request fields are separated by spaces and an empty field would vanish.
std::string hex(const Bytes& b) {
  if (b.empty()) return "-";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t c : b) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// A file that cannot be opened reads as empty, so a file the peer failed to write shows up as a
// mismatch in the comparison.
Bytes readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A linear congruential generator with 32-bit wraparound. The top byte is taken because the low
// bits of such a generator repeat quickly. The same n and seed give the same bytes, so a failing
// case can be repeated.
Bytes pseudoRandom(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& c : b) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

class XXTEAPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("vm_xxtea_peer_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // A fatal failure in SetUp skips the test body, so a machine without node fails here with a
    // clear message; TearDown still removes the folder.
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is not installed";
    ASSERT_TRUE(fs::exists(kPeers / "node_modules" / "xxtea-node" / "package.json"))
        << "xxtea-node is missing: run `cd tests/peers && npm ci`";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the peer over the requests, one answer line per request.
  std::vector<std::string> peer(const std::string& requests) {
    // The temporary stream closes at the end of this statement, so the requests are on disk before
    // node opens them.
    std::ofstream(dir_ / "requests.txt") << requests;
    const std::string cmd = "node '" + (kPeers / "xxtea_peer.js").string() + "' < '" +
                            (dir_ / "requests.txt").string() + "' > '" + (dir_ / "answers.txt").string() + "'";
    // ASSERT macros need a function returning void, so a failed run is only recorded here; callers
    // assert the number of answers before indexing them.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir_ / "answers.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  struct Case {
    Bytes plain;
    Bytes key;
  };
  // Four keys of 14, 1, 0 and 29 bytes cover padding, the empty key and cutting to 16. Each meets
  // lengths 1 to 64, so every remainder modulo 4 occurs, plus one of 1000 bytes: 4 * 65 = 260
  // cases.
  static std::vector<Case> cases() {
    const Bytes keys[] = {toBytes("517_tolmar-846"), toBytes("k"), {}, toBytes("a key well past sixteen bytes")};
    std::vector<Case> all;
    for (const Bytes& key : keys) {
      for (std::size_t n = 1; n <= 64; ++n) all.push_back({pseudoRandom(n, static_cast<std::uint32_t>(n)), key});
      all.push_back({pseudoRandom(1000, 7), key});
    }
    return all;
  }

  fs::path dir_;
  const Bytes sign_ = toBytes("quorin");
};

// Guards against our reader disagreeing with files enciphered by another implementation.
TEST_F(XXTEAPeer, ReadsFilesThePeerSigned) {
  const auto all = cases();
  std::ostringstream requests;
  for (std::size_t i = 0; i < all.size(); ++i)
    requests << "enc " << hex(all[i].key) << ' ' << hex(sign_) << ' ' << hex(all[i].plain) << ' '
             << (dir_ / ("p" + std::to_string(i))).string() << '\n';
  // All requests go in one batch, so node starts once rather than once per case. The peer has
  // written every p file by the time this returns.
  const auto answers = peer(requests.str());
  ASSERT_EQ(answers.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Bytes file = readFile(dir_ / ("p" + std::to_string(i)));
    EXPECT_EQ(LuaCodec::readSigned(file, sign_, all[i].key), all[i].plain)
        << "length " << all[i].plain.size() << ", key length " << all[i].key.size();
  }
}

// Guards against files we sign that another implementation cannot decipher.
TEST_F(XXTEAPeer, PeerReadsFilesWeSigned) {
  const auto all = cases();
  std::ostringstream requests;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const fs::path p = dir_ / ("o" + std::to_string(i));
    // Each file must exist before peer() runs, since the request carries only its path.
    writeFile(p, LuaCodec::writeSigned(all[i].plain, sign_, all[i].key));
    requests << "dec " << hex(all[i].key) << ' ' << hex(sign_) << ' ' << p.string() << '\n';
  }
  const auto answers = peer(requests.str());
  ASSERT_EQ(answers.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(answers[i], hex(all[i].plain))
        << "length " << all[i].plain.size() << ", key length " << all[i].key.size();
}

// Guards the published vector on the peer's side too, so both sides agree with it.
TEST_F(XXTEAPeer, PeerAgreesOnPublishedVector) {
  const auto answers =
      peer("b64 " + hex(toBytes("1234567890")) + ' ' + hex(toBytes("Hello World! 你好，中国🇨🇳！")) + '\n');
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "D4t0rVXUDl3bnWdERhqJmFIanfn/6zAxAY9jD6n9MSMQNoD8TOS4rHHcGuE=");
}

}  // namespace
}  // namespace vastmoor
