// The prompt in a build without GNU readline: the prompt is shown and the line read as
// typed, with the terminal's own editing; no history, no completion.
#include <iostream>

#include "ide/Prompt.h"

namespace ide {

ReadlinePrompt::ReadlinePrompt(Session&) {}

ReadlinePrompt::~ReadlinePrompt() = default;

bool ReadlinePrompt::ReadLine(std::string& line) {
  std::cout << prompt_ << std::flush;
  return static_cast<bool>(std::getline(std::cin, line));
}

}  // namespace ide
