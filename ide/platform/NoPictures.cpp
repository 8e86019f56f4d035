// Pictures in a build without cairo: each command says that no picture is drawn, and
// the session goes on, as there is nothing wrong with what it asked.
#include "ide/PictureFiles.h"
#include "ide/Session.h"

namespace ide {

namespace {

void NoPicture(Session& session, const char* what, const std::string& file) {
  session.Out() << "no picture of " << what << " in " << session.PicturePath(file)
                << ": this build draws none (pictures are drawn with cairo)\n";
}

}  // namespace

void WriteLogWindowPicture(Session& session, const std::string& file) {
  NoPicture(session, "the log window", file);
}

void WriteOptionsPagePicture(Session& session, const std::string& file) {
  NoPicture(session, "the options page", file);
}

}  // namespace ide
