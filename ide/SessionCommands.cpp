// Starting the IDE, headings, help and the end of a session.
#include <algorithm>
#include <string_view>

#include "ide/CommandTable.h"
#include "ide/Session.h"

namespace ide {

namespace {
constexpr const char* kGroup = "The session";

void IdeStart(Session& session, Arguments& args) {
  bool withCpuItem = true;
  if (args.Keyword("without")) {
    args.Choice("ITEM", {"ViewCPUItem"});
    withCpuItem = false;
  }
  // The arguments are finished with before StartIde, so that a complaint about them comes before
  // the one start is used up.
  args.Done();
  session.StartIde(withCpuItem);
}

void Say(Session& session, Arguments& args) {
  // The heading is the rest of the line as written, quotes and all.
  std::string_view text = args.Command().written.front();
  // Drops the blanks before the command and the 3 letters of "say"; the next line drops the blanks
  // after it. From `  say  "Hi" x`, 2 + 3 characters go first, leaving `"Hi" x` in the end. For a
  // bare "say" the second search finds nothing, and min turns that into an empty heading instead
  // of a prefix longer than the text.
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t") + 3));
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
  args.Rest();
  session.Out() << "\n== " << text << "\n";
}

void Echo(Session& session, Arguments& args) {
  const bool on = args.Switch("VALUE");
  args.Done();
  session.SetEcho(on);
}

void Help(Session& session, Arguments& args) {
  const std::vector<std::string> words = args.Rest();
  if (words.empty()) {
    session.Out() << Commands().Help();
    return;
  }
  std::string first = words.front();
  bool found = false;
  for (const Command& command : Commands().All()) {
    // Matches a full name or its leading words: "ide" finds "ide start". The added blank keeps "s"
    // from matching "say". Words after the first are ignored.
    if (command.name != first && !command.name.starts_with(first + " ")) continue;
    session.Out() << command.Usage() << "\n    " << command.summary << "\n";
    if (!command.details.empty()) session.Out() << "    " << command.details << "\n";
    found = true;
  }
  if (!found) throw SessionError("no command '" + Excerpt(first) + "'");
}

// Only sets a flag; Shutdown is not called from inside the running command.
void Quit(Session& session, Arguments& args) {
  args.Done();
  session.RequestQuit();
}
}  // namespace

void AddSessionCommands(CommandTable& table) {
  table.Add({kGroup, "ide start", "[without ViewCPUItem]",
             "the IDE starts (commands that need it start it too)", IdeStart, false});
  table.Add({kGroup, "say", "TEXT...", "a heading: the rest of the line", Say, false, true});
  table.Add({kGroup, "echo", "on|off", "show a script's commands before their output", Echo, false,
             true});
  table.Add({kGroup, "help", "[COMMAND]", "the commands, or one command's forms", Help, false});
  table.Add({kGroup, "quit", "", "the IDE shuts down and the session ends", Quit, false});
}

}  // namespace ide
