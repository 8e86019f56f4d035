// The project options dialog, driven as a user drives it.
//
//   sim::ProjectOptionsDialog dialog(project);
//   dialog.Open();                                   // a page of every registered class
//   dialog.Click(*dialog.FindPage("TMVOptionsPage"), "cbAccesses");
//   dialog.Ok();                                     // the pages store; the project keeps it
//
// Normal editing: Open sends 100 (load) with the options being edited, Ok sends 101
// (store) with them and the project takes them; Cancel sends nothing and the project
// keeps what it had.  Override editing: Open sends 116 (begin override) with a
// TOptionsOverride of the inherited options, the options being edited and the
// project's override flags; ResetToInherited sends 118 with the control to reset (or
// the page); Ok sends 117 (end override) with the same record and the project takes its
// values and flags.  The options being edited are the dialog's copy of the project's,
// so nothing a page does before Ok reaches the project.  Every message goes to every
// page, in page order, each page given its own copy of the message.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/PropertySheets.h"
#include "host/sim/Project.h"

class TForm;

namespace sim {

class TComponentWatcher;

inline constexpr std::int32_t kLoadOptionsMessage = 100;
inline constexpr std::int32_t kStoreOptionsMessage = 101;
inline constexpr std::int32_t kBeginOverrideMessage = 116;
inline constexpr std::int32_t kEndOverrideMessage = 117;
inline constexpr std::int32_t kResetToInheritedMessage = 118;

enum class OptionsEditMode { Normal, Override };

struct SentMessage {
  std::int32_t code = 0;
  void* data = nullptr;
  friend bool operator==(const SentMessage&, const SentMessage&) = default;
};
std::ostream& operator<<(std::ostream& out, const SentMessage& message);

// What a user sees of one control of a page.
struct ControlView {
  int depth = 0;  // the page is 0, its children 1, ...
  std::string name;
  std::string className;
  std::string caption;
  bool checkBox = false;
  bool checked = false;  // check boxes only
  bool enabled = true;
  bool visible = true;
  TColor fontColor = clWindowText;
  friend bool operator==(const ControlView&, const ControlView&) = default;
};
std::ostream& operator<<(std::ostream& out, const ControlView& view);

class ProjectOptionsDialog {
 public:
  explicit ProjectOptionsDialog(Project& project);
  // Cancels when still open.
  ~ProjectOptionsDialog();
  ProjectOptionsDialog(const ProjectOptionsDialog&) = delete;
  ProjectOptionsDialog& operator=(const ProjectOptionsDialog&) = delete;

  // Creates a page of every registered class (through its creator, in registration
  // order), sends the opening message and shows the dialog.  Raises EInvalidOperation
  // when the dialog is open already or no IDE is up; what a page's constructor raises
  // passes on, after the pages made so far are destroyed.
  void Open(OptionsEditMode mode = OptionsEditMode::Normal);
  bool IsOpen() const { return form_ != nullptr; }
  OptionsEditMode Mode() const { return mode_; }

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // An index out of range raises EListError.
  TPropertySheet& Page(int index) const;
  // The page of that class, or null.
  TPropertySheet* FindPage(std::string_view className) const;
  // The page's control of that component name; raises EInvalidOperation naming the page
  // and the name when there is none.
  TControl& Control(const TPropertySheet& page, std::string_view name) const;

  // The user clicks the control: false, and nothing happens, when it, or a control it
  // lies on, is disabled or hidden.
  bool Click(TPropertySheet& page, std::string_view controlName);
  // The user resets a control (empty name: the whole page) to its inherited value: 118.
  // Only while override options are edited; otherwise raises EInvalidOperation.
  void ResetToInherited(TPropertySheet& page, std::string_view controlName = {});
  // Sends any message to every page.
  void Broadcast(std::int32_t code, void* data);
  // Sends a message of any code to every page, out of the dialog's order, with what the
  // dialog sends that code with: the options being edited (100, 101), the override
  // record (116, 117), target (118), nothing for any other code.  When no override
  // editing began, the record is filled from the project as Open fills it, so that a
  // page can be shown any message without being handed nothing to read.  The project is
  // not touched.  Raises EInvalidOperation when the dialog is not open.
  void Send(std::int32_t code, TControl* target);

  // The closing messages as described above, then the pages are destroyed.  Both raise
  // EInvalidOperation when the dialog is not open.
  void Ok();
  void Cancel();

  // The options being edited and, in override mode, the record sent with 116 and 117.
  const TProjectOptions& EditedOptions() const { return edited_; }
  const TOptionsOverride& OverrideRecord() const { return override_; }
  // Every message sent since the dialog was made, in order.
  const std::vector<SentMessage>& Sent() const { return sent_; }

  // The page and its controls as the user sees them, parents before their children.
  std::vector<ControlView> Show(const TPropertySheet& page) const;
  std::string Print(const TPropertySheet& page) const;

 private:
  void RequireOpen(const char* what) const;
  void Close();
  // The record of 116 and 117, from the project, for the options being edited.
  void FillOverrideRecord();

  Project& project_;
  OptionsEditMode mode_ = OptionsEditMode::Normal;
  TForm* form_ = nullptr;  // the dialog's window; owns the pages
  std::vector<TPropertySheet*> pages_;
  TComponentWatcher* watcher_ = nullptr;  // drops pages that go while the dialog is open
  TProjectOptions edited_;
  TProjectOptions inherited_;
  TOptionsOverride override_;
  std::vector<SentMessage> sent_;
};

}  // namespace sim
