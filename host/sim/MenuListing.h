// What a user sees of a menu: each item's caption with its accelerator text, its
// component name and its states, in menu order, sub-items below their item.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Menus.h"

namespace sim {

class SimKeyboard;

struct MenuLine {
  int depth = 0;  // 0 for the menu's own entries
  std::string name;
  std::string caption;
  std::string accelText;  // as the keyboard service last set it; empty before
  bool enabled = true;
  bool checked = false;
  bool visible = true;

  friend bool operator==(const MenuLine&, const MenuLine&) = default;
};
std::ostream& operator<<(std::ostream& out, const MenuLine& line);

// keyboard may be null: no accelerator texts then.
std::vector<MenuLine> ListMenu(const TMenu& menu, const SimKeyboard* keyboard);
// One line per item, indented by depth:  "&CPU  Ctrl+Alt+C  [ViewCPUItem]", followed by
// "(disabled)", "(checked)", "(hidden)" as they apply.
std::string PrintMenu(const std::vector<MenuLine>& lines);

// The item of that component name anywhere in the menu (letter case aside), or null.
TMenuItem* FindItemInMenu(const TMenu& menu, std::string_view name);
// The item and every item above it are enabled and visible, and it is no separator:
// a user can reach it and choose it.
bool UserCanChoose(const TMenuItem& item);

}  // namespace sim
