/*
 * Hands every caller the address of one function-local static clipboard.
 */
#include "vcl/Clipboard.h"

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
