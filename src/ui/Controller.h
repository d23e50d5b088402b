#pragma once
// A component's page switch: a list of named pages and the selected one.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/Events.h"

namespace ui {

class GComponent;

class Controller {
 public:
  explicit Controller(GComponent* owner = nullptr) : owner_(owner) {}

  std::string name;
  // Fires after the selection changed (not when set to the same page).
  EventListener onChanged;

  GComponent* parent() const { return owner_; }
  int selectedIndex() const { return selected_; }
  int previousIndex() const { return previous_; }
  // An index outside the pages is ignored (-1 is allowed only when there are no pages).
  void setSelectedIndex(int index);
  std::string selectedPage() const;
  void setSelectedPage(const std::string& page);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  const std::vector<std::string>& pages() const { return pages_; }
  void AddPage(std::string name);

  void SetupFromDescription(const nlohmann::json& node);

 private:
  GComponent* owner_;
  std::vector<std::string> pages_;
  int selected_ = -1;
  int previous_ = -1;
};

}  // namespace ui
