/*
 * Looks up a numbered text in a module's table, after two program-wide overrides that start out
 * empty.
 */
#include "vcl/ResourceStrings.h"

std::set<int>& HiddenStringResources() {
  static std::set<int> hidden;
  return hidden;
}

std::map<int, std::string>& ReplacedStringResources() {
  static std::map<int, std::string> replaced;
  return replaced;
}

AnsiString LoadResString(const TResStringRec* resource) {
  if (!resource || !resource->Module || !resource->Module->Entries) return AnsiString();
  // Hiding wins over replacing. Both go by number alone, and a replaced text need not be in the
  // table.
  if (HiddenStringResources().count(resource->Identifier)) return AnsiString();
  auto replaced = ReplacedStringResources().find(resource->Identifier);
  if (replaced != ReplacedStringResources().end()) return AnsiString(replaced->second);
  for (const TStringTableEntry* e = resource->Module->Entries; e->Text; ++e)
    if (e->Identifier == resource->Identifier) return AnsiString(e->Text);
  return AnsiString();
}
