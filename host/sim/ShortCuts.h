// Keyboard shortcuts as the component library stores them (a key code with modifier
// bits) and the text the IDE shows for one beside a menu item.
#pragma once

#include <string>

#include "vcl/Actions.h"

namespace sim {

inline constexpr TShortCut kShiftKey = 0x2000;
inline constexpr TShortCut kCtrlKey = 0x4000;
inline constexpr TShortCut kAltKey = 0x8000;

// Key codes of the keys that have names of their own; letters and digits are their
// upper-case characters.
inline constexpr int kKeyF1 = 0x70;  // F1 to F12 follow each other
inline constexpr int kKeyDelete = 0x2E;

// "Ctrl+F2", "Shift+Ctrl+Alt+C", "Del"; the empty text for no shortcut and for a key the
// IDE has no name for.
std::string ShortCutToText(TShortCut shortCut);

}  // namespace sim
