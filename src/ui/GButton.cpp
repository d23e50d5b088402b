/*
 * Turns touches, clicks and selection into pages of the "button" controller, and passes title and
 * icon on to the children that show them. OnEvent updates down_ or selected_, and SetState picks
 * the page name from them. DispatchEvent calls OnEvent before the listeners, so a click callback
 * reads the new selection.
 */
#include "ui/GButton.h"

#include "ui/Description.h"
#include "ui/GLoader.h"
#include "ui/GTextField.h"
#include "ui/UIConfig.h"

namespace ui {

void GButton::setTitle(const std::string& title) {
  title_ = title;
  if (auto* t = dynamic_cast<GTextField*>(GetChild("title"))) t->setText(title);
}

void GButton::setIcon(const std::string& url) {
  icon_ = url;
  if (auto* l = dynamic_cast<GLoader*>(GetChild("icon"))) l->setUrl(url);
}

void GButton::setSelected(bool selected) {
  if (mode == ButtonMode::Common) return;
  selected_ = selected;
  SetState(down_ ? "down" : "up");
}

void GButton::SetState(const char* page) {
  Controller* c = GetController("button");
  if (!c) return;
  std::string name = page;
  if (selected_) name = name == "up" ? "selectedUp" : "selectedDown";
  c->setSelectedPage(name);
  // If the selected page does not exist, the lookup above changed nothing. With just "up" and
  // "down", a selected button therefore shows "down" for as long as it is selected.
  if (c->selectedPage() != name && selected_) c->setSelectedPage("down");
}

void GButton::OnEvent(EventType type, EventContext& ctx) {
  // Events bubbling up from a descendant such as the title count as the button's own.
  if (ctx.initiator != this && !IsAncestorOf(ctx.initiator)) return;
  switch (type) {
    case EventType::TouchBegin:
      down_ = true;
      SetState("down");
      break;
    case EventType::TouchEnd:
      down_ = false;
      SetState("up");
      break;
    case EventType::Click: {
      const std::any& clip = sound.has_value() ? sound : UIConfig::buttonSound;
      if (clip.has_value() && UIConfig::soundPlayer)
        UIConfig::soundPlayer(clip, soundVolumeScale * UIConfig::buttonSoundVolumeScale);
      // A click toggles a check button but can only turn a radio button on.
      if (mode == ButtonMode::Check)
        setSelected(!selected_);
      else if (mode == ButtonMode::Radio && !selected_)
        setSelected(true);
      break;
    }
    default: break;
  }
}

void GButton::ConstructFromDescription(const nlohmann::json& item) {
  GComponent::ConstructFromDescription(item);
  std::string m = desc::Str(item, "mode", "common");
  mode = m == "check" ? ButtonMode::Check : m == "radio" ? ButtonMode::Radio : ButtonMode::Common;
  if (auto* t = dynamic_cast<GTextField*>(GetChild("title"))) title_ = t->text();
  if (auto* l = dynamic_cast<GLoader*>(GetChild("icon"))) icon_ = l->url();
}

void GButton::SetupFromDescription(const nlohmann::json& n) {
  GComponent::SetupFromDescription(n);
  if (n.contains("title")) setTitle(desc::Str(n, "title"));
  if (n.contains("icon")) setIcon(desc::Str(n, "icon"));
  // setSelected does nothing in Common mode, so mode must be set before this.
  if (n.contains("selected")) setSelected(desc::Bool(n, "selected", false));
}

}  // namespace ui
