#pragma once
// A field form for POST: text fields go out as application/x-www-form-urlencoded,
// a form with any binary part as multipart/form-data.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class WebForm {
 public:
  void addField(std::string name, std::string value);
  void addBinaryData(std::string name, std::string bytes, std::string fileName = {}, std::string mimeType = {});

  bool empty() const { return fields_.empty(); }
  bool isMultipart() const;
  // The Content-Type header value, with the boundary for multipart.
  std::string contentType() const;
  // The encoded body; identical calls give identical bytes (the boundary is fixed per form).
  std::string body() const;

  // Percent-encoding of the urlencoded body: unreserved characters stay, space becomes '+'.
  static std::string escape(std::string_view text);

 private:
  struct Field {
    std::string name;
    std::string value;
    std::string fileName;
    std::string mimeType;
    bool binary = false;
  };
  std::vector<Field> fields_;
  mutable std::string boundary_;
  const std::string& boundary() const;
};

}  // namespace engine
