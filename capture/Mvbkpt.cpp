#include "capture/Mvbkpt.h"

#include <cstring>

#include "store/Mvline.h"

namespace {

// Copies src into a buffer of size characters, cut to size - 1 and always terminated.
void CopyBounded(char* dest, int size, const char* src) {
  std::size_t length = std::strlen(src);
  std::size_t room = static_cast<std::size_t>(size) - 1;
  if (length > room) length = room;
  std::memcpy(dest, src, length);
  dest[length] = '\0';
}

}  // namespace

TDbkMVEvBreakpoint::TDbkMVEvBreakpoint(TProcess* process) : Process(process) {}

TDbkMVEvBreakpoint::~TDbkMVEvBreakpoint() {
  EvBkPt.Reset();
}

bool TDbkMVEvBreakpoint::LookupSource(int address, char* fileName, int* line) {
  TComPtr<IDbkProc> proc = Process->GetDbkProcess();
  SourcePos pos;
  std::int32_t lineStart = 0, lineLength = 0;
  if (proc) proc->GetSourcePos(address, &pos, &lineStart, &lineLength);
  if (pos.FileIndex == 0) return false;
  if (TLinkUnit* unit = Process->FindLinkUnit(pos.UnitId))
    CopyBounded(fileName, kMVFileNameSize, unit->GetFileName(pos.FileIndex).c_str());
  else
    fileName[0] = '\0';
  *line = pos.Line;
  return true;
}

void TDbkMVEvBreakpoint::ResolveAddressText(TMVReportRecord* record) {
  char* text = record->Text;
  const std::size_t capacity = std::strlen(text);
  if (text[0] != '0' || text[1] != 'x') return;
  if (char* blank = std::strchr(text, ' ')) *blank = '\0';
  const int number = ReadReportNumber(text);
  if (number == 0) return;

  TComPtr<IDbkProc> proc = Process->GetDbkProcess();
  if (!proc) return;
  std::int32_t mapped = 0;
  proc->MapAddress(number, &mapped);
  const std::int32_t described = mapped != 0 ? mapped : number;

  char description[kMVAddressTextSize];
  description[0] = '\0';
  std::int32_t status = 0;
  proc->GetAddressText(described, description, kMVAddressTextSize, &status);
  description[kMVAddressTextSize - 1] = '\0';  // whatever the kernel wrote, it ends here
  if (status != 1) return;
  if (ReadReportNumber(description) == number) return;  // says no more than the line did

  const std::size_t length = std::strlen(description);
  if (length > capacity) {
    char* larger = new char[length + 1];
    delete[] record->Text;
    record->Text = larger;
  }
  std::memcpy(record->Text, description, length + 1);
}

void TDbkMVEvBreakpoint::BuildMessageLines(TMVReportRecord* first) {
  TMVMessageLine* latestTop = nullptr;
  TMVMessageLine* latestDetail = nullptr;
  char fileName[kMVFileNameSize];
  int line = -1;
  for (TMVReportRecord* record = first; record; record = record->Next) {
    if (record->Level < 0 || record->Level > 2) continue;  // deeper levels are not shown
    // The position always comes from Value, before the text is resolved: a detail line
    // carries the error address, a call-stack line the address it begins with.
    if (!LookupSource(record->Value, fileName, &line)) {
      fileName[0] = '\0';
      line = -1;
    }
    if (record->Level > 0) ResolveAddressText(record);
    // A line without the parent its level calls for goes one level up (and further, if
    // need be), so that no line of the report is lost.
    int level = record->Level;
    if (level == 2 && !latestDetail) level = 1;
    if (level == 1 && !latestTop) level = 0;
    auto* message = new TMVMessageLine(fileName, line, record->Value, record->Text, level > 0);
    switch (level) {
      case 0:
        latestTop = message;
        break;
      case 1:
        latestTop->AddChild(message);
        latestDetail = message;
        break;
      default:
        latestDetail->AddChild(message);
        break;
    }
  }
}
