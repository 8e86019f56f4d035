// The checker's report format, and its parsing into records.
//
// A report is NUL-terminated 8-bit text made of lines, each ended by CR LF.  The number
// of blanks in front of a line is its nesting level (a tab is not a blank).  Level 0 is
// the report's top line, level 1 its detail lines, level 2 the lines under a detail
// line (call-stack entries that begin with a code address).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One parsed line of a report.
struct TMVReportRecord {
  int Level;              // leading blanks of the line
  char* Text;             // the line without its blanks and line end; new[]-allocated, owned
  int Value;              // level 2: the number the text begins with; otherwise the error address
  TMVReportRecord* Next;  // the following line's record, or null
};

// Splits text into records, first (caller's storage) receiving the first line.  The text
// is changed in place: the CR of every line end becomes a NUL.  A last line without its
// CR LF is taken up to the end of the text.  Returns false, leaving first untouched, when
// the text is empty; then there is nothing to build or free.
bool ParseReport(char* text, TMVReportRecord* first, int value);

// A report's line as the filing reads it: its record, whose Text points into the report's
// own text, and the length of that text.
struct TMVReportLine {
  TMVReportRecord Record;
  std::size_t Length;
};

// ParseReport's split without its allocations, for filing a whole report at once: the
// text is changed in place as ParseReport changes it, and each record's Text points into
// it (the line after its blanks) rather than to a copy.  lines receives the records in
// order, linked through Next, with the Levels and Values ParseReport gives.  Returns
// false, leaving lines empty, when the text is empty; raises std::bad_alloc when lines
// cannot grow, leaving it empty.
bool SplitReport(char* text, int value, std::vector<TMVReportLine>& lines);

// A new record (with a copy of text) whose Value is the number text begins with when
// level is 2, and value otherwise.
TMVReportRecord* NewReportRecord(int level, const char* text, int value);

// Releases every record after first, and every Text including first's.  first itself
// stays with the caller.
void FreeReportRecords(TMVReportRecord* first);

// The number text begins with, read as the C library reads numbers with base 0 (optional
// white space and sign, then hexadecimal after 0x or 0X, octal after a leading 0,
// decimal otherwise; 0 when there is no number), as a 32-bit value: numbers up to
// 0xFFFFFFFF keep their bits whatever the width of long, larger ones saturate there, and
// a minus sign negates modulo 2^32.
int ReadReportNumber(const char* text);
