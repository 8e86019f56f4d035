#include "host/sim/SimEditor.h"

#include <algorithm>
#include <cstdio>
#include <exception>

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
  if (before < 1 || before > LineCount() + 1)
    throw EInvalidOperation("SimEditBuffer::InsertLines: cannot insert before line " +
                            std::to_string(before) + " of " + name_.str() + " (" +
                            std::to_string(LineCount()) + " lines)");
  if (lines.empty()) return;
  lines_.insert(lines_.begin() + (before - 1), lines.begin(), lines.end());
  NotifyLinesInserted(before, static_cast<std::int32_t>(lines.size()));
}

void SimEditBuffer::DeleteLines(int from, int count) {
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

SimEditBuffer* SimEditor::Open(const std::string& name) {
  if (SimEditBuffer* open = Find(AnsiString(name))) return open;
  const File* file = FindFile(name);
  if (!file) {
    messages_.push_back("Cannot open file \"" + name + "\": no such file");
    return nullptr;
  }
  auto* buffer = new SimEditBuffer(AnsiString(file->name), file->lines);
  buffers_.push_back(buffer);
  if (EvEditBufferCreated) EvEditBufferCreated->Send(buffer);
  return buffer;
}

void SimEditor::Close(SimEditBuffer& buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), &buffer);
  if (it == buffers_.end())
    throw EInvalidOperation("SimEditor::Close: the buffer is not open in this editor");
  if (buffer.closing_) return;
  buffer.closing_ = true;
  // Still open and findable while the editor tells of its end.
  if (EvEditBufferDestroyed) EvEditBufferDestroyed->Send(&buffer);
  std::erase(buffers_, &buffer);
  if (File* file = FindFile(buffer.name_.str())) file->lines = buffer.lines_;
  if (cursor_ && AnsiCompareFileName(AnsiString(cursor_->file), buffer.name_) == 0) cursor_.reset();
  delete &buffer;
}

void SimEditor::CloseAll() {
  while (!buffers_.empty())
    Close(*buffers_.back());
}

void SimEditor::Reset() {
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
  lastShowError_ = ShowErrorRequest{file.str(), line, column, arg, modes, form};
  ++showErrorCount_;
  if (showErrorFailure_) throw EEditorError(*showErrorFailure_);
  SimEditBuffer* buffer = Open(file.str());
  if (!buffer) return;
  cursor_ = EditorCursor{buffer->GetFileName().str(), line, column};
}

}  // namespace sim
