#pragma once
// A clickable component. Its title shows in a child text field named "title" and its icon in
// a child loader named "icon" when the component has them; a controller named "button"
// follows the pressed and selected state ("up", "down", "selectedUp"... by page name).
#include <any>
#include <string>

#include "ui/GComponent.h"

namespace ui {

enum class ButtonMode { Common, Check, Radio };

class GButton : public GComponent {
 public:
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::string& icon() const { return icon_; }
  void setIcon(const std::string& url);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  ButtonMode mode = ButtonMode::Common;
  // The click sound: unset = UIConfig's default button sound.
  std::any sound;
  float soundVolumeScale = 1;

  void ConstructFromDescription(const nlohmann::json& item) override;
  void SetupFromDescription(const nlohmann::json& node) override;

 protected:
  void OnEvent(EventType type, EventContext& context) override;

 private:
  void SetState(const char* page);
  std::string title_, icon_;
  bool selected_ = false, down_ = false;
};

}  // namespace ui
