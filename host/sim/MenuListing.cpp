/*
 * Walks a menu's item tree to list it, find an item by component name or tell whether a user can
 * reach an item. Listing and searching both go depth first in menu order, each item before its
 * sub-items. PrintMenu works on lines already gathered, as ListMenu returns them, and does not
 * touch the menu.
 */
#include "host/sim/MenuListing.h"

#include <optional>

#include "host/sim/SimKeyboard.h"

namespace sim {

namespace {

void ListItems(const TMenuItem& parent, int depth, const SimKeyboard* keyboard,
               std::vector<MenuLine>& lines) {
  for (int i = 0; i < parent.Count(); ++i) {
    const TMenuItem* item = parent.Items(i);
    std::optional<std::string> accel = keyboard ? keyboard->AccelText(item) : std::nullopt;
    lines.push_back({depth, item->Name().str(), item->Caption().str(), accel.value_or(""),
                     item->Enabled(), item->Checked(), item->Visible()});
    ListItems(*item, depth + 1, keyboard, lines);
  }
}

// Of several items with the same name, the first in menu order is found; a sub-item of an earlier
// entry comes before a later entry.
TMenuItem* FindBelow(const TMenuItem& parent, std::string_view name) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (SameComponentName(item->Name().view(), name)) return item;
    if (TMenuItem* found = FindBelow(*item, name)) return found;
  }
  return nullptr;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const MenuLine& line) {
  out << line.depth << " \"" << line.caption << "\" \"" << line.accelText << "\" [" << line.name
      << "]";
  if (!line.enabled) out << " disabled";
  if (line.checked) out << " checked";
  if (!line.visible) out << " hidden";
  return out;
}

std::vector<MenuLine> ListMenu(const TMenu& menu, const SimKeyboard* keyboard) {
  std::vector<MenuLine> lines;
  ListItems(*menu.Items(), 0, keyboard, lines);
  return lines;
}

std::string PrintMenu(const std::vector<MenuLine>& lines) {
  std::string text;
  for (const MenuLine& line : lines) {
    // Two spaces per level: depth 2 is indented by four.
    text += std::string(2 * static_cast<std::size_t>(line.depth), ' ') + line.caption;
    if (!line.accelText.empty()) text += "  " + line.accelText;
    if (!line.name.empty()) text += "  [" + line.name + "]";
    if (!line.enabled) text += " (disabled)";
    if (line.checked) text += " (checked)";
    if (!line.visible) text += " (hidden)";
    text += '\n';
  }
  return text;
}

TMenuItem* FindItemInMenu(const TMenu& menu, std::string_view name) {
  if (name.empty()) return nullptr;
  return FindBelow(*menu.Items(), name);
}

bool UserCanChoose(const TMenuItem& item) {
  if (item.IsLine()) return false;
  // Climbs from the item to the top and stops at the one without a parent, whose own states are
  // not tested.
  for (const TMenuItem* i = &item; i && i->Parent(); i = i->Parent())
    if (!i->Enabled() || !i->Visible()) return false;
  return true;
}

}  // namespace sim
