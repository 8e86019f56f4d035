#include "vcl/Application.h"

#include <algorithm>
#include <string>

#include "vcl/Actions.h"
#include "vcl/Forms.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

const TClassInfo& TScreen::StaticClass() {
  static const TClassInfo info = TClassBuilder<TScreen, TComponent>("TScreen");
  return info;
}

const TClassInfo& TApplication::StaticClass() {
  static const TClassInfo info = TClassBuilder<TApplication, TComponent>("TApplication");
  return info;
}

void CreateApplication() {
  if (Application || Screen) throw EInvalidOperation("The Application already exists");
  Screen = New<TScreen>(nullptr);
  Application = New<TApplication>(nullptr);
}

void DestroyApplication() {
  FreeAndNil(Application);
  FreeAndNil(Screen);
}

// --- TScreen -------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() = default;

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount())
    throw EListError("Form index out of bounds (" + std::to_string(index) + ")");
  return forms_[static_cast<std::size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form) {
  forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
  std::erase(forms_, form);
  FormHidden(form);
  std::erase(recent_, form);
}

void TScreen::AddFormDestroyListener(TComponent* listener) {
  if (!listener || listener == this) return;
  if (std::find(destroyListeners_.begin(), destroyListeners_.end(), listener) ==
      destroyListeners_.end())
    destroyListeners_.push_back(listener);
  FreeNotification(listener);
}

void TScreen::RemoveFormDestroyListener(TComponent* listener) {
  if (!listener) return;
  std::erase(destroyListeners_, listener);
  RemoveFreeNotification(listener);
}

void TScreen::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) std::erase(destroyListeners_, AComponent);
}

void TScreen::FormDestroying(TCustomForm* form) {
  // A listener may free other listeners (or itself) while it hears the news; the index
  // is brought back into range after each, so that none is told after it is gone.  This
  // runs while a form is being freed and must not fail, so it makes no copy of the list.
  std::size_t i = destroyListeners_.size();
  while (i > 0) {
    --i;
    destroyListeners_[i]->Notification(form, opRemove);
    if (i > destroyListeners_.size()) i = destroyListeners_.size();
  }
}

void TScreen::Activate(TCustomForm* form) {
  std::erase(recent_, form);
  recent_.insert(recent_.begin(), form);
  SetActive(form);
}

void TScreen::FormHidden(TCustomForm* form) {
  if (active_ != form) return;
  TCustomForm* next = nullptr;
  for (TCustomForm* f : recent_)
    if (f != form && f->Visible()) {
      next = f;
      break;
    }
  if (next) {
    Activate(next);
  } else {
    SetActive(nullptr);
  }
}

void TScreen::SetActive(TCustomForm* form) {
  if (form == active_) return;
  TCustomForm* old = active_;
  active_ = form;
  if (old && old->onDeactivate_) old->onDeactivate_(old);
  if (form && form->onActivate_) form->onActivate_(form);
  if (onActiveFormChange_) onActiveFormChange_(this);
}

// --- TApplication --------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// Released forms that nobody owns would outlive it otherwise.
TApplication::~TApplication() {
  ProcessMessages();
}

void TApplication::ProcessMessages() {
  while (!released_.empty()) {
    TCustomForm* form = released_.front();
    released_.erase(released_.begin());
    form->Free();
  }
}

void TApplication::Idle() {
  ProcessMessages();
  if (!Screen) return;
  // Handlers may create or destroy forms and lists: walk copies and skip the departed.
  std::vector<TCustomForm*> forms;
  for (int i = 0; i < Screen->FormCount(); ++i)
    forms.push_back(Screen->Forms(i));
  auto onScreen = [](TCustomForm* f) {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (Screen->Forms(i) == f) return true;
    return false;
  };
  for (TCustomForm* form : forms) {
    if (!onScreen(form) || !form->Visible()) continue;
    std::vector<TActionList*> lists;
    // Every idle time walks every component of every visible form: the class
    // description answers most of them, without a dynamic_cast, which compares type
    // names across the libraries.
    for (int i = 0; i < form->ComponentCount(); ++i) {
      TComponent* c = form->GetComponent(i);
      if (!c->InheritsFrom(TActionList::StaticClass())) continue;
      if (auto* list = dynamic_cast<TActionList*>(c)) lists.push_back(list);
    }
    for (TActionList* list : lists) {
      bool stillThere = false;
      if (onScreen(form))
        for (int i = 0; !stillThere && i < form->ComponentCount(); ++i)
          stillThere = form->GetComponent(i) == list;
      if (stillThere) list->UpdateActions();
    }
  }
}

void TApplication::QueueRelease(TCustomForm* form) {
  if (std::find(released_.begin(), released_.end(), form) == released_.end())
    released_.push_back(form);
}

void TApplication::CancelRelease(TCustomForm* form) {
  std::erase(released_, form);
}

void TApplication::SetMainForm(TCustomForm* form) {
  if (mainForm_) RemoveFreeNotification(mainForm_);
  mainForm_ = form;
  if (mainForm_) FreeNotification(mainForm_);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == mainForm_) mainForm_ = nullptr;
}
