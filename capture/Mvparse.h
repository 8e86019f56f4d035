// The checker's report format, and its parsing into records.
//
// A report is NUL-terminated 8-bit text made of lines, each ended by CR LF.  The number
// of blanks in front of a line is its nesting level (a tab is not a blank).  Level 0 is
// the report's top line, level 1 its detail lines, level 2 the lines under a detail
// line (call-stack entries that begin with a code address).
#pragma once

#include <cstddef>

// One parsed line of a report.
struct TMVReportRecord {
  int Level;              // leading blanks of the line
  char* Text;             // the line without its blanks and line end; owned (see below)
  int Value;              // level 2: the number the text begins with; otherwise the error address
  TMVReportRecord* Next;  // the following line's record, or null
};

// Splits text into records, first (caller's storage) receiving the first line.  The text
// is changed in place: the CR of every line end becomes a NUL.  A last line without its
// CR LF is taken up to the end of the text.  Returns false, leaving first untouched, when
// the text is empty; then there is nothing to build or free.
//
// The records after the first, and a copy of every line's text, are made in one block
// for the whole report (a report of one line has its text alone), which
// FreeReportRecords gives back at once.  Raises std::bad_alloc, leaving first untouched,
// when the block cannot be had.
bool ParseReport(char* text, TMVReportRecord* first, int value);

// Makes record's Text the first length characters of text, which must end there: in the
// room the old text had when it is no longer than capacity (the old text's length),
// else in a new array, the old one given back.  Raises std::bad_alloc, leaving the
// record as it was, when no array can be had.
void ReplaceReportText(TMVReportRecord* record, std::size_t capacity, const char* text,
                       std::size_t length);

// Gives back every record after first, and every Text including first's.  first itself
// stays with the caller, with a null Text and Next.
void FreeReportRecords(TMVReportRecord* first);

// The number text begins with, read as the C library reads numbers with base 0 (optional
// white space and sign, then hexadecimal after 0x or 0X, octal after a leading 0,
// decimal otherwise; 0 when there is no number), as a 32-bit value: numbers up to
// 0xFFFFFFFF keep their bits whatever the width of long, larger ones saturate there, and
// a minus sign negates modulo 2^32.
int ReadReportNumber(const char* text);
