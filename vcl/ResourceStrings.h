// String resources: texts a module keeps in its string table and loads by number.
//
// A module (the package, say) defines its table as data, and a resource string refers
// to a table and a number, the way a module handle and a resource identifier do.  The
// text is looked up each time it is loaded, so a resource that is missing from the
// table (or hidden by a test) loads as the empty string.
#pragma once

#include <map>
#include <set>
#include <string>

#include "vcl/AnsiString.h"

struct TStringTableEntry {
  int Identifier;
  const char* Text;
};

// A module's string table: entries up to one whose Text is null.
struct TStringTable {
  const char* ModuleName;
  const TStringTableEntry* Entries;
};

// A reference to one string resource of a module.
struct TResStringRec {
  const TStringTable* Module;
  int Identifier;
};

// The resource's text, or the empty string when the module has no such resource.
AnsiString LoadResString(const TResStringRec* resource);

// For tests and the IDE program: identifiers that load as missing, in every module,
// and identifiers whose text loads as given instead (an edited or translated resource).
std::set<int>& HiddenStringResources();
std::map<int, std::string>& ReplacedStringResources();
