// What TAB offers at the prompt: the words that can stand where the word being typed
// begins, from the command table and from the session.
//
//   at the first word           the commands' first words ("show", "start", ...)
//   after a family's first word the second words of its commands ("show tree", ...)
//   at a command's argument     what its usage names there: PROCESS the processes being
//                               debugged, PROGRAM the programs described, FILE the files
//                               the session knows, COMMAND the commands, OPTION the
//                               project's switches, CONTROL the open options dialog's
//                               controls, ITEM the IDE's menu items, and the words a
//                               usage spells out (on|off, as, all, LogBreakpointMessages)
//
// Optional parts of a usage ("[as NAME]") may be left out, and a repeated one
// ("FILE...") repeats.  A word is offered as the session language reads it: quoted
// when it holds a blank, unless the word being typed opened a quote already.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

class Session;

// The line up to the cursor; the word being typed begins at wordStart (just after its
// opening quote when it has one).  The candidates that begin with what is typed of the
// word, letter case aside, sorted, each once.
std::vector<std::string> Completions(Session& session, std::string_view line,
                                     std::size_t wordStart);

}  // namespace ide
