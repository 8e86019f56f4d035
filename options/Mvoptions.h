// The "Marvolt" page of the project options dialog: Marvolt validation on or off for
// the project, and its three kinds (global and stack accesses, the this pointer on
// member-function entry, pointer accesses), with the dialog's mode for options that
// override inherited values.
//
// The dialog talks to the page only through its broadcast handler:
//   100 load the options into the page       101 store the page into the options
//   116 begin override editing                117 end override editing
//   118 reset a box (or all three) to the inherited value
#pragma once

#include "host/PropertySheets.h"
#include "vcl/StdCtrls.h"

// The page's components: the group box, the boxes of options 44, 45 and 46, and the
// master switch.
#define TMVOPTIONSPAGE_FIELDS(F) \
  F(TGroupBox, gbValidate)       \
  F(TCheckBox, cbAccesses)       \
  F(TCheckBox, cbThis)           \
  F(TCheckBox, cbPointer)        \
  F(TCheckBox, cbEnableMarvolt)

class TMVOptionsPage : public TPropertySheet {
 public:
  DECLARE_CLASS_INFO

  PUBLISHED_FIELDS(TMVOptionsPage, TMVOPTIONSPAGE_FIELDS)
  bool OverrideMode = false;                    // between the begin- and end-override messages
  bool Loading = false;                         // while option values are copied into the boxes
  bool Overridden[kProjectOptionCount] = {};    // per option: set on this level, or inherited
  TProjectOptions* InheritedOptions = nullptr;  // from the begin-override message; not owned

  explicit TMVOptionsPage(TComponent* Owner);
  ~TMVOptionsPage() override;

  void PropertySheetBroadcast(TObject* Sender, TPropertySheetMessage& Message);
  void OptionChange(TObject* Sender);
  void cbEnableMarvoltClick(TObject* Sender);

  void LoadOptions(TProjectOptions* Options);
  void StoreOptions(TProjectOptions* Options);
  void ResetToInherited(TObject* Target);
  void UpdateCaptionColors();
  void EnableValidationKinds(bool Enabled);
};
