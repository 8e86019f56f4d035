/*
 * Draws a control into a cairo picture and saves it as a PNG file. Each command function gets its
 * control from the session, has a PictureOf function paint it, and passes the result to Write,
 * which saves and reports. The PictureOf functions need no session and write no file, so they also
 * serve a caller that wants just the pixels.
 */
#include "ide/Pictures.h"

#include <stdexcept>

#include "host/Desktop.h"
#include "ide/Session.h"

namespace ide {

namespace {

// Writes the picture and says so; a font other than the desktop's is named, since the
// text then looks and measures otherwise.
void Write(Session& session, const TCairoDeviceContext& picture, const std::string& what,
           const std::string& file) {
  const std::string path = session.PicturePath(file);
  try {
    picture.WritePng(path);
  } catch (const std::runtime_error& e) {
    // Other exception kinds pass through unchanged; a std::runtime_error keeps its text and
    // becomes the error that Run reports.
    throw SessionError(e.what());
  }
  session.Out() << what << " drawn, " << picture.Width() << " x " << picture.Height()
                << " pixels: " << path << "\n";
  // Checked after the file is saved, so a substituted font adds a note but does not fail the
  // command.
  const std::string family = picture.MatchedFamily();
  if (family != TCairoDeviceContext::DesktopFamily)
    session.Out() << "  (" << TCairoDeviceContext::DesktopFamily
                  << " is not installed; the text is drawn in "
                  << (family.empty() ? "cairo's own face" : family) << ")\n";
}

// The picture takes its size from the control. Catching std::exception also covers a failed
// allocation, and the control's name is put in front of the reason.
std::unique_ptr<TCairoDeviceContext> NewPicture(const TControl& control) {
  try {
    return std::make_unique<TCairoDeviceContext>(control.Width(), control.Height());
  } catch (const std::exception& e) {
    throw SessionError("'" + control.Name().str() + "' cannot be drawn: " + e.what());
  }
}

}  // namespace

paint::TPaintHooks LogWindowHooks() {
  paint::TPaintHooks hooks;
  hooks.buttonImages = [](const TSpeedButton& button) -> const TCustomImageList* {
    // The cast gives null for a button of another class, and the hook then answers with no image
    // list.
    auto* command = dynamic_cast<const TCommandButton*>(&button);
    return command ? command->Images() : nullptr;
  };
  // The node holds the line's text; the line itself is the package's, out of the IDE's
  // reach, so its drawing is done here the way it does it.
  hooks.drawRow = [](TCanvas& canvas, const TTreeNode& node, TRect& rect) {
    // The length -1 makes DrawText read up to the terminating null.
    DrawText(canvas.GetHandle(), node.Text().c_str(), -1, &rect, kMessageLineFormat);
  };
  return hooks;
}

std::unique_ptr<TCairoDeviceContext> PictureOfLogWindow(TCustomForm& window) {
  std::unique_ptr<TCairoDeviceContext> picture = NewPicture(window);
  paint::PaintControl(*picture, window, LogWindowHooks());
  return picture;
}

std::unique_ptr<TCairoDeviceContext> PictureOfOptionsPage(TPropertySheet& page) {
  std::unique_ptr<TCairoDeviceContext> picture = NewPicture(page);
  paint::PaintControl(*picture, page, {});
  return picture;
}

void WriteLogWindowPicture(Session& session, const std::string& file) {
  TCustomForm& window = session.LogWindow();
  std::unique_ptr<TCairoDeviceContext> picture = PictureOfLogWindow(window);
  Write(session, *picture, "the Marvolt Log window", file);
  if (!window.Visible())
    session.Out() << "  (the window is hidden: this is how it shows when it is shown)\n";
}

void WriteOptionsPagePicture(Session& session, const std::string& file) {
  sim::ProjectOptionsDialog& dialog = session.OptionsDialog();
  // Tested before the page lookup, so that a closed dialog and a missing page give different
  // messages.
  if (!dialog.IsOpen())
    throw SessionError("the project options dialog is not open (\"options open\")");
  TPropertySheet* page = dialog.FindPage("TMVOptionsPage");
  if (!page)
    throw SessionError("the options dialog has no Marvolt page to draw (it has " +
                       std::to_string(dialog.PageCount()) + " pages)");
  std::unique_ptr<TCairoDeviceContext> picture = PictureOfOptionsPage(*page);
  Write(session, *picture, "the options dialog's Marvolt page", file);
}

}  // namespace ide
