/*
 * Keeps an in-memory set of source files and the edit buffers opened from them. Opening copies a
 * file's text into a new buffer, edits change only that copy, and closing hands the text back to
 * the file entry. Line edits are announced to the buffer's trackers after the text has changed,
 * and the opening and closing of a buffer go out as editor events. File entries are keyed by the
 * lower-cased name, so lookups ignore letter case.
 */
#include "host/sim/SimEditor.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "vcl/SysUtils.h"

namespace sim {

// ---- SimEditBuffer ----

const std::string& SimEditBuffer::Line(int n) const {
  if (n < 1 || n > LineCount())
    throw EListError("SimEditBuffer::Line: " + name_.str() + " has no line " + std::to_string(n) +
                     " (" + std::to_string(LineCount()) + " lines)");
  return lines_[static_cast<std::size_t>(n) - 1];
}

void SimEditBuffer::InsertLines(int before, const std::vector<std::string>& lines) {
  // Line LineCount() + 1 is accepted and appends: with 3 lines, before = 4 inserts at the end.
  if (before < 1 || before > LineCount() + 1)
    throw EInvalidOperation("SimEditBuffer::InsertLines: cannot insert before line " +
                            std::to_string(before) + " of " + name_.str() + " (" +
                            std::to_string(LineCount()) + " lines)");
  if (lines.empty()) return;
  lines_.insert(lines_.begin() + (before - 1), lines.begin(), lines.end());
  // Sent after the change, so a tracker that looks at the buffer sees the new text.
  NotifyLinesInserted(before, static_cast<std::int32_t>(lines.size()));
}

void SimEditBuffer::DeleteLines(int from, int count) {
  // The count is compared with what remains rather than adding from and count, which could
  // overflow. With 5 lines and from = 4, 5 - 4 + 1 = 2 lines remain, so a count of 3 raises.
  if (from < 1 || count < 0 || from > LineCount() + 1 || count > LineCount() - from + 1)
    throw EInvalidOperation("SimEditBuffer::DeleteLines: cannot delete " + std::to_string(count) +
                            " lines from line " + std::to_string(from) + " of " + name_.str() +
                            " (" + std::to_string(LineCount()) + " lines)");
  if (count == 0) return;
  lines_.erase(lines_.begin() + (from - 1), lines_.begin() + (from - 1 + count));
  NotifyLinesDeleted(from, count);
}

// ---- SimEditor ----

SimEditor::~SimEditor() {
  // An exception must not leave a destructor. CloseAll stops at the first handler that throws, so
  // the loop below frees the buffers still open, without announcing them.
  try {
    CloseAll();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editor: closing the buffers at shutdown failed: %s\n", e.what());
  }
  for (SimEditBuffer* b : buffers_)
    delete b;
}

SimEditor::File* SimEditor::FindFile(const std::string& name) {
  auto it = files_.find(AnsiLowerCaseFileName(name).str());
  return it == files_.end() ? nullptr : &it->second;
}

const SimEditor::File* SimEditor::FindFile(const std::string& name) const {
  return const_cast<SimEditor*>(this)->FindFile(name);
}

void SimEditor::AddFile(const std::string& name, std::vector<std::string> lines) {
  File& file = files_[AnsiLowerCaseFileName(name).str()];
  // The first spelling of the name stays; adding the file again under another letter case replaces
  // only its text.
  if (file.name.empty()) file.name = name;
  file.lines = std::move(lines);
}

bool SimEditor::HasFile(const std::string& name) const {
  return FindFile(name) != nullptr;
}

const std::vector<std::string>* SimEditor::FileLines(const std::string& name) const {
  const File* file = FindFile(name);
  return file ? &file->lines : nullptr;
}

SimEditor::File* SimEditor::ReadFromDisk(const std::string& name) {
  // A relative name would depend on the working directory, so it is refused.
  if (name.empty() || !std::filesystem::path(name).is_absolute()) return nullptr;
  // Binary mode leaves the line ends as stored, and the loop strips the CR itself: "a\r\nb\r\n"
  // gives "a" and "b", with no empty last line.
  std::ifstream disk(name, std::ios::binary);
  if (!disk) return nullptr;
  std::vector<std::string> lines;
  for (std::string line; std::getline(disk, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  // getline also stops on a read error; then nothing is added, rather than a truncated file.
  if (disk.bad()) return nullptr;
  AddFile(name, std::move(lines));
  return FindFile(name);
}

SimEditBuffer* SimEditor::Open(const std::string& name) {
  if (SimEditBuffer* open = Find(AnsiString(name))) return open;
  const File* file = FindFile(name);
  if (!file) file = ReadFromDisk(name);
  if (!file) {
    messages_.push_back("Cannot open file \"" + name + "\": no such file");
    return nullptr;
  }
  // The buffer gets the stored name and its own copy of the text, so the file entry keeps the old
  // text until Close.
  auto* buffer = new SimEditBuffer(AnsiString(file->name), file->lines);
  try {
    buffers_.push_back(buffer);
  } catch (...) {
    delete buffer;  // never open, never announced
    throw;
  }
  if (EvEditBufferCreated) EvEditBufferCreated->Send(buffer);
  return buffer;
}

void SimEditor::Close(SimEditBuffer& buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), &buffer);
  if (it == buffers_.end())
    throw EInvalidOperation("SimEditor::Close: the buffer is not open in this editor");
  // Reached when a handler of EvEditBufferDestroyed closes the same buffer again.
  if (buffer.closing_) return;
  // The buffer closes whatever a handler of its end does: one that throws passes its
  // exception on, but the buffer goes all the same, so that closing them all ends.
  // What the end needs is looked up first, since it must not fail; should the lookup
  // fail, the buffer is still open as before.
  File* file = FindFile(buffer.name_.str());
  const bool cursorHere =
      cursor_ && AnsiCompareFileName(AnsiString(cursor_->file), buffer.name_) == 0;
  buffer.closing_ = true;
  // The destructor does the removal, so it runs both on a normal return and when Send throws. The
  // file pointer stays good if a handler adds files, since map entries do not move. Swapping the
  // text cannot throw, and the buffer is deleted last because the steps before still use it.
  struct Gone {
    SimEditor* editor;
    SimEditBuffer* buffer;
    File* file;
    bool cursorHere;
    ~Gone() {
      std::erase(editor->buffers_, buffer);
      if (file) file->lines.swap(buffer->lines_);
      if (cursorHere) editor->cursor_.reset();
      delete buffer;
    }
  } gone{this, &buffer, file, cursorHere};
  // Still open and findable while the editor tells of its end.
  if (EvEditBufferDestroyed) EvEditBufferDestroyed->Send(&buffer);
}

void SimEditor::CloseAll() {
  // Each Close takes its buffer out of the list even when a handler throws, so a caller can catch
  // the exception and call again for the rest.
  while (!buffers_.empty())
    Close(*buffers_.back());
}

void SimEditor::Reset() {
  // Must come first: closing writes text into the file entries, and handlers may still use the
  // editor's state.
  CloseAll();
  files_.clear();
  messages_.clear();
  lastShowError_.reset();
  showErrorCount_ = 0;
  cursor_.reset();
  showErrorFailure_.reset();
}

SimEditBuffer* SimEditor::Find(const AnsiString& name) const {
  for (SimEditBuffer* b : buffers_)
    if (AnsiCompareFileName(b->GetFileName(), name) == 0) return b;
  return nullptr;
}

void SimEditor::ShowError(const AnsiString& file, std::int32_t line, std::int32_t column,
                          std::int32_t arg, TShowModes modes, TCustomForm* form) {
  // Recorded before anything can fail, so failed requests count too.
  lastShowError_ = ShowErrorRequest{file.str(), line, column, arg, modes, form};
  ++showErrorCount_;
  if (showErrorFailure_) throw EEditorError(*showErrorFailure_);
  SimEditBuffer* buffer = Open(file.str());
  if (!buffer) return;
  cursor_ = EditorCursor{buffer->GetFileName().str(), line, column};
}

}  // namespace sim
