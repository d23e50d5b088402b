/*
 * Collects named fields and encodes them as a request body with a matching content type. Fields
 * stay in insertion order, and duplicate names are kept. One binary field switches the whole form
 * to multipart, so contentType() and body() belong together only if no field is added between the
 * calls.
 */
#include "engine/net/WebForm.h"

#include <random>

namespace engine {

void WebForm::addField(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value), {}, {}, false});
}

// An empty file name is stored as it is; body() then sends the field name in its place.
void WebForm::addBinaryData(std::string name, std::string bytes, std::string fileName, std::string mimeType) {
  if (mimeType.empty()) mimeType = "application/octet-stream";
  fields_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(mimeType), true});
}

bool WebForm::isMultipart() const {
  for (auto& f : fields_)
    if (f.binary) return true;
  return false;
}

std::string WebForm::escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps bytes above 127 positive, so both hex lookups stay within 0 to 15:
  // byte 0xE9 becomes "%E9".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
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

// Made on first use and then kept, because the header and the body must carry the same string. The
// range 0 to 61 covers the 62 characters of the alphabet.
const std::string& WebForm::boundary() const {
  if (boundary_.empty()) {
    static const char* alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device rd;
    std::uniform_int_distribution<int> pick(0, 61);
    boundary_ = "----VastmoorFormBoundary";
    for (int i = 0; i < 24; ++i) boundary_ += alphabet[pick(rd)];
  }
  return boundary_;
}

std::string WebForm::contentType() const {
  if (isMultipart()) return "multipart/form-data; boundary=" + boundary();
  return "application/x-www-form-urlencoded";
}

std::string WebForm::body() const {
  std::string out;
  if (!isMultipart()) {
    for (auto& f : fields_) {
      // Even an empty name and value add "=", so out is empty only before the first field. Fields
      // a=1 and b="x y" give "a=1&b=x+y".
      if (!out.empty()) out += '&';
      out += escape(f.name);
      out += '=';
      out += escape(f.value);
    }
    return out;
  }
  // Quotes and line breaks inside a header parameter would break the part header.
  auto quoted = [](std::string_view s) {
    std::string q;
    for (char c : s) q += (c == '"' || c == '\r' || c == '\n') ? '_' : c;
    return q;
  };
  const std::string& b = boundary();
  for (auto& f : fields_) {
    out += "--" + b + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + quoted(f.name) + "\"";
    if (f.binary) {
      out += "; filename=\"" + quoted(f.fileName.empty() ? f.name : f.fileName) + "\"\r\n";
      out += "Content-Type: " + quoted(f.mimeType) + "\r\n\r\n";
    } else {
      out += "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    }
    // Values go out byte for byte; only the header parameters pass through quoted().
    out += f.value;
    out += "\r\n";
  }
  out += "--" + b + "--\r\n";
  return out;
}

}  // namespace engine
