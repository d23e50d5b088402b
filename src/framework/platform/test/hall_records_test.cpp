#include <gtest/gtest.h>

#include <string>

#include "framework/platform/HallRecords.h"

namespace {

using namespace vastmoor;

// Guards: hall records written with other member order, spacing, quoting or a missing string.
TEST(HallRecords, CompactJsonInDeclarationOrder) {
  struct Case {
    std::string got, expected;
  };
  const Case cases[] = {
      {MsgItem{"game_exit", ""}.ToJson(), R"({"cmd":"game_exit","param":""})"},
      {MsgItem{"pay", R"({"a":1})"}.ToJson(), R"({"cmd":"pay","param":"{\"a\":1}"})"},
      {BuyItem{"buy", 1000, "ABC", "K", "https%3a%2f%2fx", 1}.ToJson(),
       R"({"action":"buy","appid":1000,"openid":"ABC","openkey":"K","goodstokenurl":"https%3a%2f%2fx","sandbox":1})"},
      {BuyItem{}.ToJson(), R"({"action":"","appid":0,"openid":"","openkey":"","goodstokenurl":"","sandbox":0})"},
      {VipItem{"openVip", -5, "ABC", "K"}.ToJson(), R"({"action":"openVip","appid":-5,"openid":"ABC","openkey":"K"})"},
      {UserItem{1000, "ABC", 5500, "K", "P"}.ToJson(),
       R"({"appId":1000,"openId":"ABC","port":5500,"openKey":"K","pfkey":"P"})"},
      // Non-ASCII stays as UTF-8, a slash is not escaped, a bad byte does not fail the record.
      {UserItem{1, "玩家/1", 2, std::string("\xff", 1), ""}.ToJson(),
       "{\"appId\":1,\"openId\":\"玩家/1\",\"port\":2,\"openKey\":\"\xEF\xBF\xBD\",\"pfkey\":\"\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Guards: a purchase token passed to the hall unencoded, or encoded other than form style.
TEST(HallRecords, FormUrlEncoding) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"azAZ09-_.!*()", "azAZ09-_.!*()"},
      {"a b", "a+b"},
      {"https://pay.example/t?x=1&y=~'", "https%3a%2f%2fpay.example%2ft%3fx%3d1%26y%3d%7e%27"},
      {"\xE5\x85\x83", "%e5%85%83"},
      {"+%", "%2b%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormUrlEncode(c.in), c.out) << c.in;
}

// Guards: a login key readable in the log.
TEST(HallRecords, MaskedSecretsShowNoCharacter) {
  EXPECT_EQ(MaskSecret(""), "");
  EXPECT_EQ(MaskSecret("K"), "*");
  EXPECT_EQ(MaskSecret("0123456789abcdef0123"), "********");
}

}  // namespace
