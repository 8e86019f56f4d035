// The project options dialog as the user drives it, and the project it edits.
#include <limits>

#include "host/sim/ProjectOptionsDialog.h"
#include "ide/CommandTable.h"
#include "ide/Session.h"
#include "ide/Views.h"
#include "vcl/StdCtrls.h"

namespace ide {

namespace {
constexpr const char* kGroup = "The project options dialog";
constexpr const char* kProject = "The project";
// Compared with a page's class name, not with the caption the user sees.
constexpr const char* kMarvoltPage = "TMVOptionsPage";

// The commands that need an open dialog fetch it through here, so they fail with the same hint
// before changing anything. Open asks the session directly, as it needs the dialog closed.
sim::ProjectOptionsDialog& OpenDialog(Session& session) {
  sim::ProjectOptionsDialog& dialog = session.OptionsDialog();
  if (!dialog.IsOpen())
    throw SessionError("the project options dialog is not open (\"options open\")");
  return dialog;
}

// The page that has a control of that name, or the Marvolt page for no name.
TPropertySheet& PageWith(sim::ProjectOptionsDialog& dialog, const std::string& control) {
  // The first match in page order wins, so if two pages had a control of the same name, the later
  // one could not be reached by it. An empty name matches by class instead, which is how a reset
  // without a control reaches the Marvolt page.
  for (int i = 0; i < dialog.PageCount(); ++i) {
    TPropertySheet& page = dialog.Page(i);
    if (control.empty() ? page.ClassName() == kMarvoltPage : page.FindComponent(control) != nullptr)
      return page;
  }
  if (control.empty()) throw SessionError("the dialog has no Marvolt page");
  throw SessionError("no page of the dialog has a control named '" + Excerpt(control) + "'");
}

void Open(Session& session, Arguments& args) {
  const bool override = args.Keyword("override");
  args.Done();
  sim::ProjectOptionsDialog& dialog = session.OptionsDialog();
  if (dialog.IsOpen()) throw SessionError("the project options dialog is open already");
  dialog.Open(override ? sim::OptionsEditMode::Override : sim::OptionsEditMode::Normal);
  std::string pages;
  for (int i = 0; i < dialog.PageCount(); ++i)
    pages += (pages.empty() ? "" : ", ") + Quote(dialog.Page(i).Caption().view());
  session.Out() << "project options dialog open (" << (override ? "override" : "normal")
                << " editing), pages: " << (pages.empty() ? "none" : pages) << "\n";
}

void Click(Session& session, Arguments& args) {
  const std::string control = args.Word("CONTROL");
  args.Done();
  sim::ProjectOptionsDialog& dialog = OpenDialog(session);
  TPropertySheet& page = PageWith(dialog, control);
  // A refused click is reported as an ordinary result, not as an error, just as clicking a greyed
  // control in a real dialog does nothing.
  if (!dialog.Click(page, control)) {
    session.Out() << control << " is disabled or hidden: the click does nothing\n";
    return;
  }
  // Looked at after the click, so the word tells the new state. A control that is not a check box
  // fails the cast and is merely "clicked".
  if (auto* box = dynamic_cast<TCheckBox*>(page.FindComponent(control)))
    session.Out() << control << (box->Checked() ? " ticked" : " cleared") << "\n";
  else
    session.Out() << control << " clicked\n";
}

void Reset(Session& session, Arguments& args) {
  const std::string control = args.OptionalWord().value_or("");
  args.Done();
  sim::ProjectOptionsDialog& dialog = OpenDialog(session);
  // Tested before a page is looked up, so in normal editing the user hears about the mode even if
  // the control's name is wrong too.
  if (dialog.Mode() != sim::OptionsEditMode::Override)
    throw SessionError(
        "only options that override inherited ones can be reset (\"options open override\")");
  dialog.ResetToInherited(PageWith(dialog, control), control);
  session.Out() << (control.empty() ? "the page" : control) << " reset to the inherited values\n";
}

// Only words for the output line: Send passes on any code, and the default covers those without a
// constant here.
const char* MessageName(std::int32_t code) {
  switch (code) {
    case sim::kLoadOptionsMessage:
      return "load the options";
    case sim::kStoreOptionsMessage:
      return "store the options";
    case sim::kBeginOverrideMessage:
      return "begin override editing";
    case sim::kEndOverrideMessage:
      return "end override editing";
    case sim::kResetToInheritedMessage:
      return "reset to inherited";
    default:
      return "a code the dialog never sends";
  }
}

// Any message, in any order: what a page makes of a message out of place can be seen.
void Send(Session& session, Arguments& args) {
  // The whole 32-bit range is accepted, negative codes included, because unknown messages may be
  // sent on purpose.
  const auto code = static_cast<std::int32_t>(args.Number(
      "CODE", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  const std::string control = args.OptionalWord().value_or("");
  args.Done();
  sim::ProjectOptionsDialog& dialog = OpenDialog(session);
  // Only the reset message carries a control, so "options send 100 cbThis" is refused instead of
  // having its second word silently ignored.
  if (!control.empty() && code != sim::kResetToInheritedMessage)
    args.Fail("only a reset (118) is sent for a control");
  TPropertySheet& page = PageWith(dialog, control);
  TControl& target = control.empty() ? page : dialog.Control(page, control);
  // A reset carries a pointer to its target, which is the page itself when no control was named.
  // The other codes go out with null.
  dialog.Send(code, code == sim::kResetToInheritedMessage ? &target : nullptr);
  session.Out() << "sent " << code << " (" << MessageName(code) << ")";
  if (code == sim::kResetToInheritedMessage)
    session.Out() << " for " << (control.empty() ? "the page" : control);
  session.Out() << " to every page\n";
  // Drawn after the message has gone out, so it shows what the page made of it. A control may have
  // been found on another page, so the Marvolt page is looked up again and skipped if there is
  // none.
  if (TPropertySheet* marvolt = dialog.FindPage(kMarvoltPage))
    session.Out() << DrawOptionsPage(dialog, *marvolt);
}

void Ok(Session& session, Arguments& args) {
  args.Done();
  OpenDialog(session).Ok();
  session.Out() << "OK: the project takes the dialog's values\n";
}

void Cancel(Session& session, Arguments& args) {
  args.Done();
  OpenDialog(session).Cancel();
  session.Out() << "Cancel: the project keeps what it had\n";
}

// The names offered and the entry returned come from the same list, so a new project switch is
// accepted here without a change. The result is a reference into that list, which must therefore
// outlive the call.
const ProjectSwitch& Switch(Arguments& args) {
  std::vector<std::string> names;
  for (const ProjectSwitch& s : ProjectSwitches())
    names.push_back(s.name);
  const std::string name = args.Choice("OPTION", names);
  for (const ProjectSwitch& s : ProjectSwitches())
    if (name == s.name) return s;
  args.Fail("unknown option " + Excerpt(name));
}

// Serves both "project set" and "project inherit"; the flag chooses which of the project's two
// option sets is written. It writes no line of its own.
void ProjectSet(Session& session, Arguments& args, bool inherited) {
  const ProjectSwitch& option = Switch(args);
  const bool value = args.Switch("VALUE");
  args.Done();
  TProjectOptions& options =
      inherited ? session.Project().InheritedOptions : session.Project().Options;
  // The switch holds a pointer to a member, so one statement serves every option: the entry found
  // for ValidateThis selects its own field in whichever set was chosen above.
  options.*option.value = value;
}

void ProjectOverride(Session& session, Arguments& args) {
  const ProjectSwitch& option = Switch(args);
  const bool value = args.Switch("VALUE");
  args.Done();
  // Number 0 marks a switch without an override flag. It is refused before the number is used as
  // the index into Overridden, where it would otherwise change entry 0.
  if (!option.optionNumber) throw SessionError(std::string(option.name) + " has no override flag");
  session.Project().Overridden[static_cast<std::size_t>(option.optionNumber)] = value;
}
}  // namespace

void AddOptionsCommands(CommandTable& table) {
  table.Add({kGroup, "options open", "[override]",
             "the user opens the dialog (for overriding options)", Open});
  table.Add({kGroup, "options click", "CONTROL", "the user clicks a control of a page, e.g. cbThis",
             Click});
  table.Add({kGroup, "options reset", "[CONTROL]",
             "reset a control, or the Marvolt page, to inherited", Reset});
  table.Add({kGroup, "options send", "CODE [CONTROL]",
             "any message to every page, then the Marvolt page", Send, true, false,
             "CODE: 100 load, 101 store, 116 begin override, 117 end override, 118 reset (of "
             "CONTROL, or the page), any other; each with the data the dialog sends it with"});
  table.Add({kGroup, "options ok", "", "the user closes the dialog with OK", Ok});
  table.Add({kGroup, "options cancel", "", "the user closes the dialog with Cancel", Cancel});
  table.Add({kProject, "project set", "OPTION on|off", "the project's value of the option",
             [](Session& s, Arguments& a) { ProjectSet(s, a, false); }, false, false,
             "OPTION: ValidateAccesses, ValidateThis, ValidatePointers, MVEnabled"});
  table.Add({kProject, "project inherit", "OPTION on|off",
             "the value the project inherits for the option",
             [](Session& s, Arguments& a) { ProjectSet(s, a, true); }, false});
  table.Add({kProject, "project override", "OPTION on|off",
             "whether the project overrides the inherited value", ProjectOverride, false});
}

}  // namespace ide
