// CSGameUtil's digests, Base64 and platform names, in C++ and from Lua.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/Application.h"
#include "framework/luaapi/CSGameUtil.h"
#include "framework/luaapi/test/ToolboxFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

// Guards against wrong digests, a Base64 without its = signs, or URL encoding that misses + / = or uppercases hex.
TEST(CSGameUtil, DigestsAndEncodings) {
  struct Case {
    std::string in, md5, base64, encoded;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "1B2M2Y8AsgTpgAmY7PhCfg==", "1B2M2Y8AsgTpgAmY7PhCfg%3d%3d"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "kAFQmDzST7DWlj99KOF/cg==", "kAFQmDzST7DWlj99KOF%2fcg%3d%3d"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "nhB9nTcrtoJr2B01QqQZ1g==", "nhB9nTcrtoJr2B01QqQZ1g%3d%3d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSGameUtil::GetMd5(c.in), c.md5) << c.in;
    EXPECT_EQ(CSGameUtil::GetBase64Md5(c.in, false), c.base64) << c.in;
    EXPECT_EQ(CSGameUtil::GetBase64Md5(c.in, true), c.encoded) << c.in;
  }
  EXPECT_EQ(CSGameUtil::UrlEncode("a+b/c=d-_.!*() ~"), "a%2bb%2fc%3dd-_.!*()%20%7e");
}

// Guards against Base64 decoding that drops or invents bytes, or accepts text that is not Base64 instead of raising.
TEST(CSGameUtil, Base64DecodesAndRejects) {
  const std::string bytes("\x00\xff\x10 binary\x80", 12);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::string part = bytes.substr(0, n);
    EXPECT_EQ(CSGameUtil::GetBytesByBase64Str(CSGameUtil::Base64Encode(part)), part) << n;
  }
  EXPECT_EQ(CSGameUtil::GetBytesByBase64Str("aGVs\r\nbG8="), "hello");
  for (const char* bad : {"abc", "a=bc", "ab$c", "====", "YQ==YQ=="}) {
    EXPECT_THROW(CSGameUtil::GetBytesByBase64Str(bad), std::invalid_argument) << bad;
  }
}

// Guards against platform numbers or device names that differ from the engine's numbering.
TEST(CSGameUtil, PlatformAndDevice) {
  using P = engine::RuntimePlatform;
  struct Case {
    P platform;
    int number;
    const char* device;
  } cases[] = {{P::OSXEditor, 0, "windows"},  {P::WindowsPlayer, 2, "windows"}, {P::WindowsEditor, 7, "windows"},
               {P::IPhonePlayer, 8, "ios"},   {P::Android, 11, "android"},      {P::LinuxPlayer, 13, "windows"},
               {P::WebGLPlayer, 17, "webgl"}, {P::OSXPlayer, 1, "windows"}};
  for (const auto& c : cases) {
    engine::Application::instance().setPlatform(c.platform);
    EXPECT_EQ(CSGameUtil::GetRuntimePlatform(), c.number);
    EXPECT_EQ(CSGameUtil::GetDevice(), c.device);
  }
  engine::Application::reset();
}

class CSGameUtilLua : public ToolboxTest {};

// Guards against CSGameUtil missing from the scripts' globals, bytes with zeros lost on the way, or bad Base64
// failing silently.
TEST_F(CSGameUtilLua, FromLua) {
  EXPECT_TRUE(check("CSGameUtil.GetMd5('') == 'd41d8cd98f00b204e9800998ecf8427e'"));
  EXPECT_TRUE(check("CSGameUtil.GetMd5('abc') == '900150983cd24fb0d6963f7d28e17f72'"));
  EXPECT_TRUE(check("CSGameUtil.GetBase64Md5('abc', false) == 'kAFQmDzST7DWlj99KOF/cg=='"));
  EXPECT_TRUE(check("CSGameUtil.GetBase64Md5('abc', true) == 'kAFQmDzST7DWlj99KOF%2fcg%3d%3d'"));
  EXPECT_TRUE(check("CSGameUtil.GetBytesByBase64Str('AP8A') == '\\0\\255\\0'"));
  EXPECT_TRUE(check("CSGameUtil.GetRuntimePlatform() == 13 and CSGameUtil.GetDevice() == 'windows'"));
  EXPECT_THAT(errorOf("CSGameUtil.GetBytesByBase64Str('not base64!')"), HasSubstr("not Base64"));
}

}  // namespace
}  // namespace vastmoor::testing
