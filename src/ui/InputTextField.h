#pragma once
// The editing core of a text input: text, caret and selection in characters (UTF-8 code
// points), a length limit, and the two edit operations a keyboard uses.
#include <string>

namespace ui {

class GTextInput;

class InputTextField {
 public:
  explicit InputTextField(GTextInput* owner) : owner_(owner) {}

  const std::string& text() const { return text_; }
  // Sets the text as is (no limit, no change event); the caret goes to the end.
  void setText(const std::string& text);
  // 0 = no limit.
  int maxLength = 0;
  bool editable = true;
  std::string promptText;
  bool displayAsPassword = false;

  int caretPosition() const { return caret_; }
  void setCaretPosition(int position);
  int selectionBegin() const { return caret_ < anchor_ ? caret_ : anchor_; }
  int selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  // length < 0 selects to the end.
  void SetSelection(int start, int length);
  int length() const;

  // Replaces the whole text with value, cut to maxLength; caret at the end; sends the
  // owner's change event when the text changed.
  void ReplaceText(const std::string& value);
  // Replaces the selection (or inserts at the caret) with value, cut to what maxLength allows;
  // caret after the insertion; sends the change event when the text changed.
  void ReplaceSelection(const std::string& value);

 private:
  void Changed(const std::string& before);
  GTextInput* owner_;
  std::string text_;
  int caret_ = 0;
  int anchor_ = 0;
};

}  // namespace ui
