/*
 * Turns a shortcut value into menu text by naming the key in its low byte and putting the
 * modifiers before it in the fixed order Shift, Ctrl, Alt.
 */
#include "host/sim/ShortCuts.h"

namespace sim {

namespace {

std::string KeyName(int key) {
  // Only upper-case codes count as letters: 0x70 is 'p' in ASCII but names F1 here.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
  if (key >= kKeyF1 && key < kKeyF1 + 12) return "F" + std::to_string(key - kKeyF1 + 1);
  switch (key) {
    case 0x08:
      return "BkSp";
    case 0x09:
      return "Tab";
    case 0x0D:
      return "Enter";
    case 0x1B:
      return "Esc";
    case 0x20:
      return "Space";
    case 0x21:
      return "PgUp";
    case 0x22:
      return "PgDn";
    case 0x23:
      return "End";
    case 0x24:
      return "Home";
    case 0x25:
      return "Left";
    case 0x26:
      return "Up";
    case 0x27:
      return "Right";
    case 0x28:
      return "Down";
    case 0x2D:
      return "Ins";
    case kKeyDelete:
      return "Del";
    default:
      return {};
  }
}

}  // namespace

std::string ShortCutToText(TShortCut shortCut) {
  // For 0x4071 the low byte 0x71 gives 0x71 - 0x70 + 1 = 2, so "F2", and bit 0x4000 makes it
  // "Ctrl+F2". A modifier without a key gives the empty text.
  std::string key = KeyName(shortCut & 0xFF);
  // Bits other than the key and the three modifiers make no shortcut the IDE knows.
  if (key.empty() || (shortCut & ~(0xFF | kShiftKey | kCtrlKey | kAltKey)) != 0) return {};
  std::string text;
  if (shortCut & kShiftKey) text += "Shift+";
  if (shortCut & kCtrlKey) text += "Ctrl+";
  if (shortCut & kAltKey) text += "Alt+";
  return text + key;
}

}  // namespace sim
