/*
 * Runs one editing session over a Project at a time. Open builds a form, has each registered
 * class's creator make a page on it, copies the options into edited_ and broadcasts the opening
 * message with a pointer to that copy or to the override record. Ok broadcasts the closing message
 * with the same pointer and only then copies the result into the project. The form owns the pages,
 * while pages_ holds plain pointers that the watcher removes when a page goes early. Ok, Cancel
 * and the destructor all end in Close.
 */
#include "host/sim/ProjectOptionsDialog.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "host/sim/ComponentWatcher.h"
#include "host/sim/HostServices.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace sim {

namespace {

std::string ClassNameOf(const TObject& object) {
  return object.ClassType().Name();
}

// Climbs the Parent chain from the control, so a control counts as containing itself and a null
// control is contained in nothing.
bool ContainsControl(const TWinControl& parent, const TControl* control) {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == &parent) return true;
  return false;
}

// Searches depth first: a child is tested before its own children, so of two controls with one
// name the first in that order wins.
TControl* FindChildNamed(const TWinControl& parent, std::string_view name) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl* child = parent.Controls(i);
    if (SameComponentName(child->Name().view(), name)) return child;
    if (auto* win = dynamic_cast<TWinControl*>(child))
      if (TControl* found = FindChildNamed(*win, name)) return found;
  }
  return nullptr;
}

void ShowControls(const TControl& control, int depth, std::vector<ControlView>& views) {
  ControlView view;
  view.depth = depth;
  view.name = control.Name().str();
  view.className = ClassNameOf(control);
  view.caption = control.Caption().str();
  if (auto* box = dynamic_cast<const TCheckBox*>(&control)) {
    view.checkBox = true;
    view.checked = box->Checked();
  }
  // These are the control's own flags: its parents are not consulted here, although Click does
  // look at them.
  view.enabled = control.Enabled();
  view.visible = control.Visible();
  view.fontColor = control.Font()->Color();
  views.push_back(view);
  if (auto* win = dynamic_cast<const TWinControl*>(&control))
    for (int i = 0; i < win->ControlCount(); ++i)
      ShowControls(*win->Controls(i), depth + 1, views);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SentMessage& message) {
  return out << "{" << message.code << ", " << message.data << "}";
}

std::ostream& operator<<(std::ostream& out, const ControlView& view) {
  // Two spaces for each level, so a check box inside a group box on the page (depth 2) is indented
  // by four.
  out << std::string(2 * static_cast<std::size_t>(view.depth), ' ') << view.name << ": "
      << view.className << " \"" << view.caption << "\"";
  if (view.checkBox) out << (view.checked ? " [x]" : " [ ]");
  if (!view.enabled) out << " disabled";
  if (!view.visible) out << " hidden";
  return out << " " << view.fontColor;
}

ProjectOptionsDialog::ProjectOptionsDialog(Project& project)
    : project_(project),
      watcher_(New<TComponentWatcher>([this](TComponent* gone) { std::erase(pages_, gone); })) {}

ProjectOptionsDialog::~ProjectOptionsDialog() {
  // The form goes first, since its pages are still watched while they are destroyed.
  Close();
  FreeAndNil(watcher_);
}

void ProjectOptionsDialog::Open(OptionsEditMode mode) {
  if (form_) throw EInvalidOperation("The project options dialog is open already");
  PageClassService* classes = Services().pageClasses;
  if (!classes)
    throw EInvalidOperation("The project options dialog needs the IDE, which is not up");
  mode_ = mode;
  form_ = New<TForm>(nullptr);
  form_->SetName("ProjectOptionsDialog");
  form_->SetCaption("Project Options");
  try {
    for (const TClassInfo* cls : classes->Classes()) {
      // The form is passed as owner, so freeing the form also frees each page made before a later
      // creator fails.
      TComponent* made = cls->creator()(form_);
      auto* page = dynamic_cast<TPropertySheet*>(made);
      if (!page) {
        made->Free();
        throw EInvalidOperation(std::string("The creator of ") + cls->Name() +
                                " made no property sheet");
      }
      // Ownership alone does not place the page on the form; the parent does, and Click climbs the
      // parents up to the form.
      page->SetParent(form_);
      pages_.push_back(page);
      watcher_->Watch(page);
    }
  } catch (...) {
    // Leaves form_ null again, so that Open can be tried anew after a failure.
    Close();
    throw;
  }

  edited_ = project_.Options;
  override_ = TOptionsOverride();  // filled when override editing begins, or Send needs it
  if (mode_ == OptionsEditMode::Normal) {
    Broadcast(kLoadOptionsMessage, &edited_);
  } else {
    FillOverrideRecord();
    Broadcast(kBeginOverrideMessage, &override_);
  }
  // A page's handler may have closed the dialog during the broadcast.
  if (form_) form_->Show();
}

TPropertySheet& ProjectOptionsDialog::Page(int index) const {
  if (index < 0 || index >= PageCount())
    throw EListError("Project options page index out of range (" + std::to_string(index) + ")");
  return *pages_[static_cast<std::size_t>(index)];
}

// Compares the exact name of each page's own class, so the name of a base class does not find a
// page derived from it.
TPropertySheet* ProjectOptionsDialog::FindPage(std::string_view className) const {
  for (TPropertySheet* page : pages_)
    if (className == page->ClassType().Name()) return page;
  return nullptr;
}

// Looks first among the components the page owns, accepting one only if it also lies on the page,
// then among the child controls, which finds those that another component owns.
TControl& ProjectOptionsDialog::Control(const TPropertySheet& page, std::string_view name) const {
  if (auto* owned = dynamic_cast<TControl*>(page.FindComponent(AnsiString(name))))
    if (ContainsControl(page, owned)) return *owned;
  if (TControl* child = FindChildNamed(page, name)) return *child;
  throw EInvalidOperation("The page " + ClassNameOf(page) + " has no control named '" +
                          std::string(name) + "'");
}

bool ProjectOptionsDialog::Click(TPropertySheet& page, std::string_view controlName) {
  RequireOpen("Click");
  TControl& control = Control(page, controlName);
  // The climb stops below the form, whose own state is not considered, so a click also works
  // before the form is shown.
  for (const TControl* c = &control; c && c != form_; c = c->Parent())
    if (!c->Enabled() || !c->Visible()) return false;
  control.Click();
  return true;
}

void ProjectOptionsDialog::ResetToInherited(TPropertySheet& page, std::string_view controlName) {
  RequireOpen("ResetToInherited");
  if (mode_ != OptionsEditMode::Override)
    throw EInvalidOperation("Reset to inherited is offered only while override options are edited");
  TControl* target = controlName.empty() ? &page : &Control(page, controlName);
  // Converted to TObject* before it becomes a void*, so a receiver has to cast it back to TObject*
  // first.
  Broadcast(kResetToInheritedMessage, static_cast<TObject*>(target));
}

void ProjectOptionsDialog::Broadcast(std::int32_t code, void* data) {
  // Recorded before delivery, so the message is listed even when a page raises while handling it.
  sent_.push_back({code, data});
  // A page may go while it handles a message: walk a copy and skip the departed.
  std::vector<TPropertySheet*> pages = pages_;
  for (TPropertySheet* page : pages) {
    if (std::find(pages_.begin(), pages_.end(), page) == pages_.end()) continue;
    // A page that alters its message does not affect the next page, but data points to the same
    // object for all, so what one page writes there the next one sees.
    TPropertySheetMessage message{code, data};
    page->Broadcast(message);
  }
}

// The record points into this dialog: what a page writes through Options lands in edited_, and
// inherited_ is a copy, so the project's inherited values stay out of reach.
void ProjectOptionsDialog::FillOverrideRecord() {
  inherited_ = project_.InheritedOptions;
  override_ = TOptionsOverride();
  override_.Level = project_.Level;
  override_.InheritedOptions = &inherited_;
  override_.Options = &edited_;
  std::copy(project_.Overridden.begin(), project_.Overridden.end(), override_.Overridden);
}

void ProjectOptionsDialog::Send(std::int32_t code, TControl* target) {
  RequireOpen("Send");
  void* data = nullptr;
  switch (code) {
    case kLoadOptionsMessage:
    case kStoreOptionsMessage:
      data = &edited_;
      break;
    case kBeginOverrideMessage:
    case kEndOverrideMessage:
      // Null Options marks a record not filled since Open cleared it. In normal mode the first 116
      // or 117 fills it and later ones reuse it, with the flags that pages have changed meanwhile.
      if (!override_.Options) FillOverrideRecord();
      data = &override_;
      break;
    case kResetToInheritedMessage:
      data = static_cast<TObject*>(target);
      break;
    default:
      break;
  }
  Broadcast(code, data);
}

// The project is written only after the broadcast returns, so a page that raises leaves the
// project unchanged and the dialog open.
void ProjectOptionsDialog::Ok() {
  RequireOpen("Ok");
  if (mode_ == OptionsEditMode::Normal) {
    Broadcast(kStoreOptionsMessage, &edited_);
  } else {
    Broadcast(kEndOverrideMessage, &override_);
    std::copy(std::begin(override_.Overridden), std::end(override_.Overridden),
              project_.Overridden.begin());
  }
  project_.Options = edited_;
  Close();
}

void ProjectOptionsDialog::Cancel() {
  RequireOpen("Cancel");
  Close();
}

void ProjectOptionsDialog::RequireOpen(const char* what) const {
  if (!form_)
    throw EInvalidOperation(std::string("ProjectOptionsDialog::") + what +
                            ": the dialog is not open");
}

// The list is emptied before the form destroys the pages, so it never holds a page that is being
// destroyed. With no form open, FreeAndNil on null does nothing.
void ProjectOptionsDialog::Close() {
  pages_.clear();
  FreeAndNil(form_);
}

std::vector<ControlView> ProjectOptionsDialog::Show(const TPropertySheet& page) const {
  std::vector<ControlView> views;
  ShowControls(page, 0, views);
  return views;
}

std::string ProjectOptionsDialog::Print(const TPropertySheet& page) const {
  std::string text;
  for (const ControlView& view : Show(page)) {
    std::ostringstream line;
    line << view;
    text += line.str() + '\n';
  }
  return text;
}

}  // namespace sim
