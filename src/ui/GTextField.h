/*
 * Stores a label's text and style as plain data; the text alone goes through virtual accessors, so
 * a derived field can keep it somewhere else.
 */
#pragma once
// A text label.
#include <string>

#include "ui/GObject.h"

namespace ui {

enum class AlignType { Left, Center, Right };

class GTextField : public GObject {
 public:
  GTextField();
  ~GTextField() override;

  virtual const std::string& text() const { return text_; }
  virtual void setText(const std::string& text) { text_ = text; }
  float fontSize = 12;
  float lineSpacing = 3;
  Color color{0, 0, 0, 1};
  AlignType align = AlignType::Left;
  std::string font;

  void SetupFromDescription(const nlohmann::json& node) override;

 private:
  std::string text_;
};

}  // namespace ui
