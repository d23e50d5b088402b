/*
 * Opens the system's zlib through SharedLibrary and calls it by way of a bound table, then checks
 * that a failed open or lookup gives a null table with a message, and that two threads share one
 * table.
 */
#include "engine/platform/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

namespace engine::platform {
namespace {

// One list feeds both the fields and the binds, so a function added here gets its pointer and its
// lookup together.
#define VM_TEST_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
struct ZlibApi {
  VM_TEST_ZLIB_FUNCTIONS(VM_SHARED_FUNCTION_FIELD)
};
const ZlibApi* bindZlib(SharedLibrary& lib) {
  return lib.table<ZlibApi>([](SharedLibrary& l, ZlibApi& t) { VM_TEST_ZLIB_FUNCTIONS(VM_SHARED_FUNCTION_BIND) });
}

TEST(SharedLibrary, FunctionsCallThroughTheTable) {
  SharedLibrary lib("zlib", {"libz.so.1"});
  const ZlibApi* z = bindZlib(lib);
  ASSERT_NE(z, nullptr) << lib.why();
  const unsigned char text[] = "123456789";
  EXPECT_EQ(z->crc32(0, text, 9), 0xCBF43926u);  // the check value of CRC-32
  EXPECT_STREQ(z->zlibVersion(), zlibVersion());
  EXPECT_EQ(bindZlib(lib), z);  // made once
  EXPECT_TRUE(lib.why().empty());
}

TEST(SharedLibrary, AMissingFileOrFunctionLeavesNoTableAndSaysWhy) {
  // The first file opens, so this failure comes from the second: one file that does not open is
  // enough.
  SharedLibrary absent("the codec", {"libz.so.1", "libvastmoor-absent.so.7"});
  EXPECT_EQ(bindZlib(absent), nullptr);
  EXPECT_NE(absent.why().find("the codec is not available: "), std::string::npos) << absent.why();
  EXPECT_NE(absent.why().find("libvastmoor-absent.so.7"), std::string::npos) << absent.why();

  struct Wrong {
    decltype(&::crc32) crc32 = nullptr;
    decltype(&::crc32) missing = nullptr;
  };
  SharedLibrary lib("zlib", {"libz.so.1"});
  const Wrong* w = lib.table<Wrong>([](SharedLibrary& l, Wrong& t) {
    // This lookup succeeds, yet the table is still withheld because the next one leaves a message
    // in why().
    l.bind(t.crc32, "crc32");
    l.bind(t.missing, "vastmoor_no_such_function");
  });
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(lib.why(), "zlib is not available: libz.so.1 has no vastmoor_no_such_function");
}

TEST(SharedLibraryThreaded, FirstUsesFromTwoThreadsGetOneTable) {
  SharedLibrary lib("zlib", {"libz.so.1"});
  const ZlibApi* a = nullptr;
  const ZlibApi* b = nullptr;
  std::thread t([&] { a = bindZlib(lib); });
  b = bindZlib(lib);
  // The join comes before a is read, so the other thread's write is finished and visible.
  t.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace engine::platform
