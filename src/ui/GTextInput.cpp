/*
 * Makes the text field focusable and passes the editing members of a description node to the
 * editing core.
 */
#include "ui/GTextInput.h"

#include "ui/Description.h"
#include "ui/Stage.h"

namespace ui {

GTextInput::GTextInput() : input_(this) { setFocusable(true); }

void GTextInput::RequestFocus() { Stage::inst().setFocus(this); }

void GTextInput::SetupFromDescription(const nlohmann::json& n) {
  // Sets the text before maxLength is read; setText applies no limit, so longer described text
  // stays whole.
  GTextField::SetupFromDescription(n);
  input_.maxLength = desc::Int(n, "maxLength", input_.maxLength);
  input_.promptText = desc::Str(n, "promptText", input_.promptText);
  input_.editable = desc::Bool(n, "editable", input_.editable);
  input_.displayAsPassword = desc::Bool(n, "password", input_.displayAsPassword);
}

}  // namespace ui
