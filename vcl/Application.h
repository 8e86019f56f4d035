// The Application and Screen objects.
//
// Both are created and destroyed explicitly, so that the IDE program and the tests
// decide when: CreateApplication makes both (a second call raises EInvalidOperation);
// DestroyApplication frees Application, which destroys its components (forms, data
// modules) last created first, then Screen.  Nothing is done when the library is loaded.
//
// Idle time: Application->Idle() first frees the forms released since the last call,
// then updates actions: for every visible form on the Screen, in the Screen's order,
// every action list the form owns runs Update on each of its actions (OnUpdate).
// Action lists of hidden forms and of data modules are not updated.
#pragma once

#include <vector>

#include "vcl/Component.h"

class TCustomForm;

class TScreen : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  TCustomForm* ActiveForm() const { return active_; }
  TCustomForm* GetActiveForm() const { return active_; }
  // Forms in creation order; an index out of range raises EListError.
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const;
  // The stand-in's desktop size.
  int Width() const { return 1024; }
  int Height() const { return 768; }

  const TNotifyEvent& OnActiveFormChange() const { return onActiveFormChange_; }
  void SetOnActiveFormChange(const TNotifyEvent& handler) { onActiveFormChange_ = handler; }

  // Components that hear of the end of every form on the Screen, whoever frees it (its
  // owner, a Release, a direct Free): the listener's Notification runs with the form and
  // opRemove as the form's destruction begins, before any of its destructors.  This is
  // for those that keep references to forms they do not watch one by one.  A listener
  // that is destroyed stops listening by itself; adding one twice keeps one entry.
  void AddFormDestroyListener(TComponent* listener);
  void RemoveFormDestroyListener(TComponent* listener);

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void FormDestroying(TCustomForm* form);
  void Activate(TCustomForm* form);
  void FormHidden(TCustomForm* form);
  void SetActive(TCustomForm* form);

  std::vector<TCustomForm*> forms_;
  std::vector<TCustomForm*> recent_;  // most recently active first
  TCustomForm* active_ = nullptr;
  TNotifyEvent onActiveFormChange_;
  std::vector<TComponent*> destroyListeners_;
};

class TApplication : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Released forms are freed, then actions are updated (see above).
  void Idle();
  // Frees the forms released since the last call.
  void ProcessMessages();

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }
  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* form);

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TCustomForm;
  void QueueRelease(TCustomForm* form);
  void CancelRelease(TCustomForm* form);

  std::vector<TCustomForm*> released_;
  AnsiString title_;
  TCustomForm* mainForm_ = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;

void CreateApplication();
void DestroyApplication();
