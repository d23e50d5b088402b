#pragma once
// The records the game hall exchanges, written the way the hall reads them: compact JSON,
// members in declaration order, ints as numbers, a missing string as "".
#include <cstdint>
#include <string>

namespace vastmoor {

// Every message to the hall.
struct MsgItem {
  std::string cmd;
  std::string param;
  std::string ToJson() const;
};

// A purchase.
struct BuyItem {
  std::string action;
  int32_t appid = 0;
  std::string openid;
  std::string openkey;
  std::string goodstokenurl;
  int32_t sandbox = 0;
  std::string ToJson() const;
};

// A VIP purchase.
struct VipItem {
  std::string action;
  int32_t appid = 0;
  std::string openid;
  std::string openkey;
  std::string ToJson() const;
};

// The login identity handed to the scripts.
struct UserItem {
  int32_t appId = 0;
  std::string openId;
  int32_t port = 0;
  std::string openKey;
  std::string pfkey;
  std::string ToJson() const;
};

// Form-style URL encoding: letters, digits and - _ . ! * ( ) stay, a space becomes "+",
// every other byte "%" and two lowercase hex digits.
std::string FormUrlEncode(const std::string& text);

// A secret as it may appear in the log: its characters replaced by "*" (at most 8 of them,
// so the log does not tell a long key's length either); "" stays "".
std::string MaskSecret(const std::string& secret);

}  // namespace vastmoor
