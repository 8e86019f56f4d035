// From a message line to the place it reports: the source line where it is now, after
// edits, or the disassembly view at the line's code address.
//
// This is the one place where the store knows the log window: viewing a source asks
// whether the window is the active form and hands it to the editor as the request's
// origin.
#include "host/Debugger.h"
#include "host/Editor.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace {

// The line's present source position.  Throws the line itself, the store's way of
// saying "no usable position", when its tracker does not hold it, when the position is
// before the first line, or when there is no file to open (the kernel gave a line but
// no file name, and an editor cannot open a nameless file).
TEdPos UsablePosition(TMVMessageLine* line) {
  TEdPos pos = line->FileEntry->GetTrackedPos(line);
  if (pos.Line < 1 || line->GetFileName().IsEmpty()) throw line;
  return pos;
}

}  // namespace

void TMVMessageLine::EditSource() {
  try {
    TEdPos pos = UsablePosition(this);
    ShowError(GetFileName(), pos.Line, pos.Col, ShowErrorArg, TShowModes{2}, nullptr);
  } catch (TMVMessageLine*) {
    if (Debugger->GetProcessCount() > 0) ShowDisassemblyView(Address, nullptr);
  }
}

void TMVMessageLine::ViewSource() {
  try {
    TEdPos pos = UsablePosition(this);
    TMarvoltLog* log = GetMarvoltLog();
    if (Screen->GetActiveForm() == log)
      ShowError(GetFileName(), pos.Line, pos.Col, ShowErrorArg, TShowModes{2, 3}, log);
    else
      ShowError(GetFileName(), pos.Line, pos.Col, ShowErrorArg, TShowModes{2, 6}, nullptr);
  } catch (TMVMessageLine*) {
    if (Debugger->GetProcessCount() > 0) ShowDisassemblyView(Address, GetMarvoltLog());
  }
}
