// A new folder among the temporary files, for what a session writes and removes again.
#pragma once

#include <string>

namespace ide {

// Makes a folder named stem-NUMBER that did not exist before, in the system's temporary
// folder (or /tmp where it has none), and returns its path.  Raises std::runtime_error
// naming the folder it was to be made in and why it could not.
std::string MakeTemporaryFolder(const std::string& stem);

}  // namespace ide
