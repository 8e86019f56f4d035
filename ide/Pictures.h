// Pictures of what a person sees: the package's log window and the options dialog's
// Marvolt page, drawn as the stand-in's desktop shows them and written as PNG files.
//
// The IDE reaches the package's controls through the component library only, as the
// views do (Views.h), and tells the painters what the library leaves to the package:
// the log window's buttons draw from their own image lists, and its rows draw as the
// package's message line draws itself.
#pragma once

#include <memory>
#include <string>

#include "host/PropertySheets.h"
#include "ide/PictureFiles.h"
#include "paint/CairoDeviceContext.h"
#include "paint/Paint.h"
#include "vcl/Canvas.h"
#include "vcl/Forms.h"

namespace ide {

class Session;

// What the package's message line draws its text with on one line: tabs expanded, '&'
// as written, cut with an ellipsis where the row ends.
inline constexpr unsigned kMessageLineFormat =
    DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS;

paint::TPaintHooks LogWindowHooks();

// The window at its size, frame and caption bar included.
std::unique_ptr<TCairoDeviceContext> PictureOfLogWindow(TCustomForm& window);
// The page at its size.
std::unique_ptr<TCairoDeviceContext> PictureOfOptionsPage(TPropertySheet& page);

}  // namespace ide
