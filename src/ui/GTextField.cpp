/*
 * Keeps the graphics counters in step with text field construction and destruction, and reads
 * style and text from a description node, with the current style values as defaults.
 */
#include "ui/GTextField.h"

#include "ui/Description.h"
#include "ui/Stats.h"

namespace ui {

GTextField::GTextField() {
  ++Stats::GraphicsCount;
  ++Stats::LatestGraphicsCreation;
}

GTextField::~GTextField() { --Stats::GraphicsCount; }

void GTextField::SetupFromDescription(const nlohmann::json& n) {
  GObject::SetupFromDescription(n);
  fontSize = desc::Num(n, "fontSize", fontSize);
  lineSpacing = desc::Num(n, "lineSpacing", lineSpacing);
  color = desc::ColorOf(n, "color", color);
  font = desc::Str(n, "font", font);
  std::string a = desc::Str(n, "align", "left");
  align = a == "center" ? AlignType::Center : a == "right" ? AlignType::Right : AlignType::Left;
  // Goes through the virtual setter, so a derived field can store the text itself; an absent
  // member keeps the current text.
  if (n.contains("text")) setText(desc::Str(n, "text"));
}

}  // namespace ui
