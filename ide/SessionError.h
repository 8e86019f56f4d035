// What a session reports when a command cannot be carried out: bad input in a script
// (an unknown command, a missing or malformed argument, something never described) or
// a command that makes no sense in the IDE's present state.  The text says what is
// wrong; the runner puts the script's name and line in front of it.
#pragma once

#include <stdexcept>
#include <string>

namespace ide {

class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ide
