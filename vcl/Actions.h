// Actions, action lists and the links that tie controls and menu items to actions.
//
// An action carries a command's caption, hint, image, help context and states, and its
// OnExecute and OnUpdate handlers.  Controls and menu items that show an action hold an
// action link.  When the link is made the client takes the action's values (while the
// client is being read from a form resource, only those the client still has at their
// defaults, so that a resource's own Caption stays).  Later, when a property of the
// action changes, each client that still showed the old value takes the new one; a
// client given a value of its own keeps it.  Clicking the client executes the action.
//
// Clients hold their links; an action that goes away leaves its links empty, and a link
// that goes away leaves its action's list of clients.
#pragma once

#include <vector>

#include "vcl/Closure.h"
#include "vcl/Component.h"

class TActionList;
class TBasicAction;
class TCustomAction;
class TCustomImageList;

using TShortCut = int;

class TActionLink {
 public:
  TActionLink() = default;
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;
  virtual ~TActionLink();

  TBasicAction* Action() const { return action_; }
  // Joins action (leaving the previous one) and takes its values, only those at their
  // defaults when onlyDefaults.
  void SetAction(TBasicAction* action, bool onlyDefaults);
  // Executes the action; false when there is none or it did nothing.
  bool Execute();

  // A property of the action changes from old to value.
  virtual void CaptionChanged(const AnsiString& /*old*/, const AnsiString& /*value*/) {}
  virtual void HintChanged(const AnsiString& /*old*/, const AnsiString& /*value*/) {}
  virtual void HelpContextChanged(int /*old*/, int /*value*/) {}
  virtual void ImageIndexChanged(int /*old*/, int /*value*/) {}
  virtual void EnabledChanged(bool /*old*/, bool /*value*/) {}
  virtual void VisibleChanged(bool /*old*/, bool /*value*/) {}
  virtual void CheckedChanged(bool /*old*/, bool /*value*/) {}
  virtual void ShortCutChanged(TShortCut /*old*/, TShortCut /*value*/) {}

 protected:
  // The client takes the action's values.
  virtual void TakeValues(const TCustomAction& /*action*/, bool /*onlyDefaults*/) {}

 private:
  friend class TBasicAction;
  TBasicAction* action_ = nullptr;
};

class TBasicAction : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TBasicAction(TComponent* AOwner);
  ~TBasicAction() override;

  const TNotifyEvent& OnExecute() const { return onExecute_; }
  void SetOnExecute(const TNotifyEvent& handler) { onExecute_ = handler; }
  const TNotifyEvent& OnUpdate() const { return onUpdate_; }
  void SetOnUpdate(const TNotifyEvent& handler) { onUpdate_ = handler; }

  // Runs OnExecute; false when there is none.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();

  int ClientCount() const { return static_cast<int>(links_.size()); }

 protected:
  // Calls f on each link; links may come and go meanwhile.
  template <class F>
  void ForEachLink(F f) {
    std::vector<TActionLink*> snapshot = links_;
    for (TActionLink* link : snapshot)
      if (IsLinked(link)) f(*link);
  }

 private:
  friend class TActionLink;
  bool IsLinked(const TActionLink* link) const;
  std::vector<TActionLink*> links_;
  TNotifyEvent onExecute_;
  TNotifyEvent onUpdate_;
};

class TContainedAction : public TBasicAction {
 public:
  DECLARE_CLASS_INFO
  explicit TContainedAction(TComponent* AOwner);
  ~TContainedAction() override;

  TActionList* ActionList() const { return actionList_; }
  TActionList* GetActionList() const { return actionList_; }
  // Leaves the present list and joins list at its end (null: no list).
  void SetActionList(TActionList* list);
  const AnsiString& Category() const { return category_; }
  void SetCategory(const AnsiString& category) { category_ = category; }
  // Position in the action list, -1 without one; SetIndex moves it there (clamped).
  int Index() const;
  void SetIndex(int index);

 private:
  friend class TActionList;
  TActionList* actionList_ = nullptr;
  AnsiString category_;
};

class TCustomAction : public TContainedAction {
 public:
  DECLARE_CLASS_INFO
  explicit TCustomAction(TComponent* AOwner);

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);

  // Updates, then runs OnExecute when enabled.
  bool Execute() override;

 private:
  AnsiString caption_;
  AnsiString hint_;
  int imageIndex_ = -1;
  int helpContext_ = 0;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  TShortCut shortCut_ = 0;
};

class TAction : public TCustomAction {
 public:
  DECLARE_CLASS_INFO
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

class TActionList : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TActionList(TComponent* AOwner);
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  // An index out of range raises EListError.
  TContainedAction* Actions(int index) const;
  int IndexOf(const TContainedAction* action) const;

  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);

  // Runs Update on every action of the list, in order.
  void UpdateActions();

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  bool InsertResourceChild(TComponent* child, int position) override;
  int IndexOfResourceChild(const TComponent* child) const override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
};
