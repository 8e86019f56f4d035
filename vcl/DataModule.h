// Data modules: non-visual containers of components, read from a form resource like a
// form, with creation and destruction handlers.
//
// OldCreateOrder false (the default): OnCreate runs from AfterConstruction, once every
// constructor of the class chain has finished, and OnDestroy from BeforeDestruction,
// before any destructor body runs.  So a data module must be made with New<T> and
// destroyed with Free (its owner does that).  Destroying a fully made data module with
// plain delete is a programming error: it asserts in debug builds, and release builds
// skip OnDestroy.
//
// OldCreateOrder true, the old order: OnCreate runs as soon as a resource level that
// sets it has been read, inside the constructor, before the rest of the derived
// constructor's body.  OnDestroy still runs from BeforeDestruction: running it after the
// derived destructors, as the old order did, would call the handler (a method of the
// derived class) on an object that no longer exists.
//
// OnCreate runs once in either order; OnDestroy runs once, and only when the data
// module's construction got through.
#pragma once

#include "vcl/Component.h"

class TDataModule : public TComponent {
 public:
  DECLARE_CLASS_INFO
  explicit TDataModule(TComponent* AOwner);
  ~TDataModule() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  const TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(const TNotifyEvent& handler) { onCreate_ = handler; }
  const TNotifyEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(const TNotifyEvent& handler) { onDestroy_ = handler; }
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool old) { oldCreateOrder_ = old; }

 protected:
  void Loaded() override;

 private:
  void DoCreate();
  void DoDestroy();

  TNotifyEvent onCreate_;
  TNotifyEvent onDestroy_;
  bool oldCreateOrder_ = false;
  bool createRun_ = false;
  bool alive_ = false;  // AfterConstruction got through
  bool destroyRun_ = false;
  bool beforeDestructionRun_ = false;
};
