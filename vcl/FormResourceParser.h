// The text format of form resources, and its parser.
//
// A form resource describes one form or data module: the root entry with its
// properties, and the components nested in it.  It is read line by line:
//
//   # a comment: a line whose first non-blank character is '#'
//   object MarvoltLog: TMarvoltLog      the root, when no base class has a resource
//   inherited MarvoltLog: TMarvoltLog   the root, when a base class has a resource
//     Caption = "Marvolt Log"           a property: Name = value, one per line
//     object mvTreeView: TTreeView      a new component (class by registered name)
//       Align = alClient
//     end                               closes the innermost open entry
//     inherited Splitter1: TSplitter    a component a base level created: more properties
//       Top = 33
//     end
//   end
//
// Values:
//   "text"            a string; \" and \\ are the only escapes, other bytes pass as they are
//   42  -7  0x1F      an integer: decimal, negative, or hexadecimal after 0x
//   alClient  true    an identifier: an enumeration value, true/false, a component
//                     name or a published method name, as the property takes it
//   [akLeft, akTop]   a set of identifiers, possibly empty: []
//   {                 a block: '{' ends the line; the following lines, trimmed and without
//     ...             the blank ones, are the value, up to a line that is only '}'.
//   }                 Blocks carry raw data (image rows); they have no comments.
// After a header, an 'end' or a value (blocks aside), a '#' starts a comment.
// Property names are identifiers, optionally dotted (Font.Color).  Entries nest at
// most 64 deep.
//
// Every malformed input raises EResourceError with the message
//   "<class> form resource, line <n>: <what is wrong>"
// where <class> is the class whose resource it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/ClassInfo.h"

struct TResourceProperty {
  AnsiString name;
  TPropValue value;  // value.line: where the property stands
};

struct TResourceEntry {
  bool inherited = false;  // "inherited" rather than "object"
  AnsiString name;
  AnsiString className;
  int line = 0;
  std::vector<TResourceProperty> properties;  // in resource order
  std::vector<TResourceEntry> children;       // in resource order
};

inline constexpr int kMaxResourceNesting = 64;

// Parses a whole resource into its root entry.  owner names the class whose resource
// it is, for the messages.
TResourceEntry ParseFormResource(std::string_view text, std::string_view owner);

[[noreturn]] void ThrowResourceError(std::string_view owner, int line, const std::string& what);
