// The editor as the user drives it: opening and closing files, inserting and deleting
// lines, so that message lines can be shown to follow the edits.
#include <cstdint>
#include <filesystem>

#include "host/sim/SimEditor.h"
#include "ide/CommandTable.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/SysUtils.h"

namespace ide {

namespace {
// Types the user's edits into the simulated editor. Each handler first takes its arguments, then
// finds the buffer and checks the line range, and only then touches the editor, so a command
// refused with a SessionError leaves the text as it was. Close, Insert and Delete get their buffer
// from OpenBuffer, which returns an open one or throws; Open alone works on a file that may not be
// open yet. The buffers belong to the session's editor, and nothing is kept here between commands.
constexpr const char* kGroup = "The editor";

// A name without a folder names the one open file of that name in any folder, as a
// person names the file they see in the editor (a real program's sources have long
// absolute names); null when none or several are open.
sim::SimEditBuffer* OpenByShortName(Session& session, const std::string& name) {
  // A separator means the user gave a path; only the exact lookup in OpenBuffer may answer that.
  if (name.find_first_of("/\\") != std::string::npos) return nullptr;
  sim::SimEditBuffer* found = nullptr;
  for (sim::SimEditBuffer* buffer : session.Host().Editor().Buffers()) {
    const std::string full = buffer->GetFileName().str();
    const std::size_t slash = full.find_last_of("/\\");
    // In "/home/a/demo.c" the last slash is at 7, so the base is what follows from 8, "demo.c"; a
    // name with no separator is compared whole.
    const std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    if (AnsiCompareFileName(AnsiString(base), AnsiString(name)) != 0) continue;
    // A second match gives up at once: taking the first would send an edit to whichever file
    // happened to be listed earlier.
    if (found) return nullptr;
    found = buffer;
  }
  return found;
}

sim::SimEditBuffer& OpenBuffer(Session& session, const std::string& file) {
  sim::SimEditBuffer* buffer = session.Host().Editor().Find(file);
  if (!buffer && !session.Host().Editor().HasFile(file)) buffer = OpenByShortName(session, file);
  if (!buffer) {
    if (!session.Host().Editor().HasFile(file))
      throw SessionError("file " + Excerpt(file) + " was never described (\"file " + Excerpt(file) +
                         " <<END\" does)");
    throw SessionError(Excerpt(file) + " is not open in the editor: open it first");
  }
  return *buffer;
}

void Open(Session& session, Arguments& args) {
  const std::string file = args.Word("FILE");
  args.Done();
  sim::SimEditor& editor = session.Host().Editor();
  // A file never described may be a real one, which the editor reads from the disk.
  std::error_code error;
  const bool onDisk = file.starts_with('/') && std::filesystem::is_regular_file(file, error);
  if (!editor.HasFile(file) && !onDisk)
    throw SessionError("file " + Excerpt(file) + " was never described (\"file " + Excerpt(file) +
                       " <<END\" does)");
  const bool wasOpen = editor.Find(file) != nullptr;
  sim::SimEditBuffer* buffer = editor.Open(file);
  if (!buffer) throw SessionError("the editor could not open " + Excerpt(file));
  session.Out() << buffer->GetFileName().str() << (wasOpen ? " is open already" : " opened") << ", "
                << Plural(buffer->LineCount(), "line", "lines") << ", "
                << Plural(buffer->TrackerCount(), "edit tracker", "edit trackers") << " bound\n";
}

void Close(Session& session, Arguments& args) {
  const std::string file = args.Word("FILE");
  args.Done();
  sim::SimEditBuffer& buffer = OpenBuffer(session, file);
  // The name is copied out first, so the buffer is not used once it has been closed.
  const std::string name = buffer.GetFileName().str();
  session.Host().Editor().Close(buffer);
  session.Out() << name << " closed (its text kept on disk)\n";
}

void Insert(Session& session, Arguments& args) {
  const std::string file = args.Word("FILE");
  const auto before = static_cast<int>(args.Number("LINE", 1, 0x7FFFFFFF));
  const std::vector<std::string> lines = args.Text("the lines to insert");
  sim::SimEditBuffer& buffer = OpenBuffer(session, file);
  const std::int64_t lineCount = buffer.LineCount();
  if (before > lineCount + 1)
    throw SessionError("line " + std::to_string(before) + " is past the end of " +
                       Excerpt(buffer.GetFileName().view()) + ", which has " +
                       Plural(lineCount, "line", "lines") + " (insert before 1 to " +
                       std::to_string(lineCount + 1) + ")");
  buffer.InsertLines(before, lines);
  session.Out() << Plural(static_cast<long long>(lines.size()), "line", "lines")
                << " inserted before line " << before << " of " << buffer.GetFileName().str()
                << "\n";
}

void Delete(Session& session, Arguments& args) {
  const std::string file = args.Word("FILE");
  const auto from = static_cast<int>(args.Number("LINE", 1, 0x7FFFFFFF));
  const auto count = args.Empty() ? 1 : static_cast<int>(args.Number("COUNT", 1, 0x7FFFFFFF));
  args.Done();
  sim::SimEditBuffer& buffer = OpenBuffer(session, file);
  // Both may be the largest int: the last line is counted past it.
  const std::int64_t last = std::int64_t{from} + count - 1;
  if (last > buffer.LineCount())
    throw SessionError("lines " + std::to_string(from) + " to " + std::to_string(last) +
                       " are not all in " + Excerpt(buffer.GetFileName().view()) + ", which has " +
                       Plural(buffer.LineCount(), "line", "lines"));
  buffer.DeleteLines(from, count);
  session.Out() << Plural(count, "line", "lines") << " deleted from line " << from << " of "
                << buffer.GetFileName().str() << "\n";
}
}  // namespace

void AddEditorCommands(CommandTable& table) {
  table.Add({kGroup, "open", "FILE", "the user opens the file in the editor", Open});
  table.Add({kGroup, "close", "FILE", "the user closes the file", Close});
  table.Add({kGroup, "insert", "FILE LINE <<END",
             "the user inserts lines before line LINE of the file", Insert});
  table.Add({kGroup, "delete", "FILE LINE [COUNT]",
             "the user deletes COUNT lines (1) from line LINE", Delete});
}

}  // namespace ide
