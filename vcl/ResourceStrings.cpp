#include "vcl/ResourceStrings.h"

std::set<int>& HiddenStringResources() {
  static std::set<int> hidden;
  return hidden;
}

AnsiString LoadResString(const TResStringRec* resource) {
  if (!resource || !resource->Module || !resource->Module->Entries) return AnsiString();
  if (HiddenStringResources().count(resource->Identifier)) return AnsiString();
  for (const TStringTableEntry* e = resource->Module->Entries; e->Text; ++e)
    if (e->Identifier == resource->Identifier) return AnsiString(e->Text);
  return AnsiString();
}
