// Run-time helpers the library offers beside its classes.
#pragma once

#include <string>
#include <string_view>

#include "vcl/AnsiString.h"

// The platform's comparison of file names: letter case does not count.  Negative,
// zero or positive, like strcmp.
int AnsiCompareFileName(const AnsiString& a, const AnsiString& b);

// The form of a file name that AnsiCompareFileName compares: two names compare equal
// exactly when their folded forms are equal, so the folded form can key a map.
AnsiString AnsiLowerCaseFileName(const AnsiString& name);
// The same folded form written into out (replacing what it held), for a caller that
// looks names up often and keeps one buffer for it.
void AnsiLowerCaseFileNameInto(std::string_view name, std::string& out);

// The prefix the run-time writes before hexadecimal numbers ("0x" unless changed).
extern AnsiString HexDisplayPrefix;
