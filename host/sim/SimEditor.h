// The simulated editor: a file system of source files, the open edit buffers and the
// editor's cursor, driven the way a user drives a real editor.
//
//   editor.AddFile("main.cpp", {"int main() {", "}"});
//   SimEditBuffer* b = editor.Open("MAIN.CPP");   // EvEditBufferCreated
//   b->InsertLines(1, {"// header"});              // trackers bound to b follow
//   editor.Close(*b);                              // EvEditBufferDestroyed, then gone
//
// Choices made here:
//   - File names compare as the platform compares them (AnsiCompareFileName); a buffer
//     carries the name the file system has, whatever case it was opened with.
//   - A file the editor's file system does not have yet is read from the disk the first
//     time it is opened, when its name is an absolute path that can be read (a real
//     program's debug information names its sources so); from then on it is one of the
//     editor's files like any other.
//   - Opening a file the file system does not have, nor the disk, opens nothing: Open
//     gives null and the editor records the message "Cannot open file "<name>": no such
//     file".
//   - Closing a buffer keeps its text in the file system, as if it had been saved.
//   - ShowError records the request with all its arguments, opens the file when it is
//     not open and puts the cursor at (line, column) as given.  For a file that cannot
//     be opened the request is still recorded, the message above is recorded and the
//     cursor stays where it was.
//   - ShowError can be made to fail (SetShowErrorFailure): it records the request, then
//     raises EEditorError with the given message, having opened and moved nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/Editor.h"
#include "host/sim/HostServices.h"
#include "host/sim/TrackedEditBuffer.h"

namespace sim {

class SimEditor;

class SimEditBuffer final : public TTrackedEditBuffer {
 public:
  AnsiString GetFileName() const override { return name_; }

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Line n, from 1; EListError naming the file when there is none.
  const std::string& Line(int n) const;
  // Trackers bound to the buffer.
  int TrackerCount() const { return ListenerCount(); }

  // Inserts lines before line `before` (1 to LineCount() + 1).  EInvalidOperation
  // naming the file and line when the place is outside the buffer.
  void InsertLines(int before, const std::vector<std::string>& lines);
  // Deletes count lines from line `from`; all of them must exist.
  void DeleteLines(int from, int count);

 private:
  friend class SimEditor;
  SimEditBuffer(AnsiString name, std::vector<std::string> lines)
      : name_(std::move(name)), lines_(std::move(lines)) {}
  ~SimEditBuffer() override = default;

  AnsiString name_;
  std::vector<std::string> lines_;
  bool closing_ = false;
};

// What the editor raises when it fails to do what it was asked.
class EEditorError : public Exception {
 public:
  using Exception::Exception;
};

struct ShowErrorRequest {
  std::string file;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t arg = 0;
  TShowModes modes;
  TCustomForm* form = nullptr;
  friend bool operator==(const ShowErrorRequest&, const ShowErrorRequest&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ShowErrorRequest& r) {
    return out << r.file << "(" << r.line << ", " << r.column << ") arg " << r.arg << " modes "
               << r.modes << " form " << static_cast<const void*>(r.form);
  }
};

struct EditorCursor {
  std::string file;  // as the buffer names it
  std::int32_t line = 0;
  std::int32_t column = 0;
  friend bool operator==(const EditorCursor&, const EditorCursor&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EditorCursor& c) {
    return out << c.file << "(" << c.line << ", " << c.column << ")";
  }
};

// Takes the editor slot of the host's services while it lives.
class SimEditor final : public EditorService {
 public:
  SimEditor() = default;
  // Closes every open buffer, as Close does.
  ~SimEditor();
  SimEditor(const SimEditor&) = delete;
  SimEditor& operator=(const SimEditor&) = delete;

  // Adds the file, or replaces the text of a file whose name compares equal.
  void AddFile(const std::string& name, std::vector<std::string> lines);
  bool HasFile(const std::string& name) const;
  // The file's text as the file system has it (a closed buffer's last text included).
  const std::vector<std::string>* FileLines(const std::string& name) const;

  // The open buffer of the file, opening it (and sending EvEditBufferCreated after it
  // exists) when it is not open; null when the file system has no such file.
  SimEditBuffer* Open(const std::string& name);
  // Sends EvEditBufferDestroyed while the buffer is whole and still open, then
  // destroys it; its trackers are let go.  Closing a buffer that is already closing
  // does nothing; EInvalidOperation when the buffer is not open here.
  void Close(SimEditBuffer& buffer);
  void CloseAll();
  // Back to how it was made, for another session in the same host: every buffer
  // closes, and the file system, the messages, the cursor and ShowError's record are
  // empty.
  void Reset();
  SimEditBuffer* Find(const AnsiString& name) const override;
  const std::vector<SimEditBuffer*>& Buffers() const { return buffers_; }

  // What the editor has told the user ("Cannot open file ...").
  const std::vector<std::string>& Messages() const { return messages_; }

  // ShowError lands here.
  void ShowError(const AnsiString& file, std::int32_t line, std::int32_t column, std::int32_t arg,
                 TShowModes modes, TCustomForm* form) override;
  std::optional<ShowErrorRequest> LastShowError() const { return lastShowError_; }
  int ShowErrorCount() const { return showErrorCount_; }
  std::optional<EditorCursor> Cursor() const { return cursor_; }
  // While a message is set, every ShowError fails with it; nullopt makes it work again.
  void SetShowErrorFailure(std::optional<std::string> message) {
    showErrorFailure_ = std::move(message);
  }

 private:
  struct File {
    std::string name;
    std::vector<std::string> lines;
  };
  File* FindFile(const std::string& name);
  // Adds the file from the disk when its name is an absolute path that can be read.
  File* ReadFromDisk(const std::string& name);
  const File* FindFile(const std::string& name) const;

  std::map<std::string, File> files_;    // by AnsiLowerCaseFileName
  std::vector<SimEditBuffer*> buffers_;  // owned, in order of opening
  std::vector<std::string> messages_;
  std::optional<ShowErrorRequest> lastShowError_;
  int showErrorCount_ = 0;
  std::optional<EditorCursor> cursor_;
  std::optional<std::string> showErrorFailure_;
  ServiceSlot<EditorService> slot_{&HostServices::editor, this};
};

}  // namespace sim
