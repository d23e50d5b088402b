/*
 * Turns the hall records into JSON text and prepares text for URLs and logs. Each ToJson fills an
 * ordered_json, so the order of the assignments is the order of the members in the message, and
 * passes it through the one dump helper.
 */
#include "framework/platform/HallRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vastmoor {
namespace {

using nlohmann::ordered_json;

// Text from the command line or the scripts need not be valid UTF-8; a bad byte becomes
// U+FFFD instead of failing the whole message.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

}  // namespace

// param is written as a string even when it holds JSON, so its quotes are escaped: {"a":1} goes
// out as "{\"a\":1}".
std::string MsgItem::ToJson() const {
  ordered_json j;
  j["cmd"] = cmd;
  j["param"] = param;
  return dump(j);
}

std::string BuyItem::ToJson() const {
  ordered_json j;
  j["action"] = action;
  j["appid"] = appid;
  j["openid"] = openid;
  j["openkey"] = openkey;
  j["goodstokenurl"] = goodstokenurl;
  j["sandbox"] = sandbox;
  return dump(j);
}

std::string VipItem::ToJson() const {
  ordered_json j;
  j["action"] = action;
  j["appid"] = appid;
  j["openid"] = openid;
  j["openkey"] = openkey;
  return dump(j);
}

std::string UserItem::ToJson() const {
  ordered_json j;
  j["appId"] = appId;
  j["openId"] = openId;
  j["port"] = port;
  j["openKey"] = openKey;
  j["pfkey"] = pfkey;
  return dump(j);
}

// The bytes are read as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127; "a /"
// becomes "a+%2f".
std::string FormUrlEncode(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '!' || c == '*' || c == '(' || c == ')';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string MaskSecret(const std::string& secret) { return std::string(std::min<size_t>(secret.size(), 8), '*'); }

}  // namespace vastmoor
