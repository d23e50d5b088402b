/*
 * Keeps the selected index in step with the page list and reports a change through onChanged.
 * Selecting by name resolves to an index first; building from a description sets the index without
 * an event.
 */
#include "ui/Controller.h"

#include "ui/Description.h"

namespace ui {

void Controller::setSelectedIndex(int index) {
  if (index < 0 || index >= pageCount() || index == selected_) return;
  // Both indices are updated before the event, so a callback already reads the new state.
  previous_ = selected_;
  selected_ = index;
  EventContext ctx;
  ctx.type = EventType::Changed;
  onChanged.Call(ctx);
}

std::string Controller::selectedPage() const { return selected_ >= 0 ? pages_[static_cast<size_t>(selected_)] : ""; }

void Controller::setSelectedPage(const std::string& page) {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return setSelectedIndex(static_cast<int>(i));
}

void Controller::AddPage(std::string page) {
  pages_.push_back(std::move(page));
  // With this, selected_ is -1 exactly while there are no pages.
  if (selected_ < 0) selected_ = 0;
}

void Controller::SetupFromDescription(const nlohmann::json& n) {
  name = desc::Str(n, "name", name);
  if (auto it = n.find("pages"); it != n.end() && it->is_array())
    for (auto& p : *it)
      if (p.is_string()) AddPage(p.get<std::string>());
  int sel = desc::Int(n, "selected", 0);
  if (sel >= 0 && sel < pageCount()) selected_ = sel;  // the initial page is no change
}

}  // namespace ui
