#pragma once
// An editable text field; it takes the stage focus when touched.
#include "ui/GTextField.h"
#include "ui/InputTextField.h"

namespace ui {

class GTextInput : public GTextField {
 public:
  GTextInput();

  const std::string& text() const override { return input_.text(); }
  void setText(const std::string& text) override { input_.setText(text); }
  InputTextField& inputTextField() { return input_; }
  void ReplaceText(const std::string& value) { input_.ReplaceText(value); }
  void ReplaceSelection(const std::string& value) { input_.ReplaceSelection(value); }
  // Takes the stage focus.
  void RequestFocus();

  void SetupFromDescription(const nlohmann::json& node) override;

 private:
  InputTextField input_;
};

}  // namespace ui
