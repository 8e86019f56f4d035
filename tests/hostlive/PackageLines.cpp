// The package's filed lines read straight from its line buffer, whose layout the store's
// header gives.  The package's classes are the package's: their type information is in
// its library, which the tests load at run time and never link, so the undefined-behaviour
// sanitizer's checks of dynamic types (which need it) are off for this file alone.
#include "LiveSessionSupport.h"
#include "store/Mvline.h"

namespace livesession {

namespace {

Filed Read(const TMVMessageLine& line) {
  Filed filed;
  filed.text = line.Text.str();
  filed.file = line.FileEntry ? line.FileEntry->FileName.str() : std::string("(no entry)");
  filed.line = line.Line;
  for (int i = 0; i < line.Children->Count(); ++i)
    filed.children.push_back(Read(*static_cast<const TMVMessageLine*>(line.Children->Get(i))));
  return filed;
}

}  // namespace

std::vector<Filed> LiveSession::FiledLines() const {
  std::vector<Filed> lines;
  const auto* buffer = static_cast<const TMVLineBuffer*>(package->LineBuffer());
  if (!buffer) return lines;
  for (int i = 0; i < buffer->Lines->Count(); ++i)
    lines.push_back(Read(*static_cast<const TMVMessageLine*>(buffer->Lines->Get(i))));
  return lines;
}

}  // namespace livesession
