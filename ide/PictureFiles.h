// The pictures a session writes.  They are drawn with cairo (Pictures.h), where the build
// has it; platform/NoPictures.cpp serves these where it has not, and says so in place of
// each picture.
#pragma once

#include <string>

namespace ide {

class Session;

// "show window --png FILE" and "show options --png FILE": draw, write the file (the
// session's picture folder for a relative name) and say where.  Raise SessionError when
// there is nothing to draw or the file cannot be written.
void WriteLogWindowPicture(Session& session, const std::string& file);
void WriteOptionsPagePicture(Session& session, const std::string& file);

}  // namespace ide
