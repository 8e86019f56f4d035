/*
 * Carries three validation options and a master switch between the dialog's option records and
 * four check boxes. The broadcast handler picks a path by message code, and loading and storing
 * copy values one to one. Setting a box from code can run the same click handlers as a user's
 * click, so Loading holds back the master switch's handler, and the override flags are written
 * after the boxes are. In override mode each of the three options also has a flag, shown by its
 * caption colour.
 */
#include "options/Mvoptions.h"

extern const char MvoptionsFormResource[];

namespace {
constexpr int kLoad = 100, kStore = 101, kBeginOverride = 116, kEndOverride = 117, kReset = 118;
constexpr int kOptAccesses = 44, kOptThis = 45, kOptPointer = 46;
}  // namespace

const TClassInfo& TMVOptionsPage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMVOptionsPage, TPropertySheet>("TMVOptionsPage")
          .Creatable()
          .Resource(MvoptionsFormResource)
          .PublishedFields()
          .Method("PropertySheetBroadcast", &TMVOptionsPage::PropertySheetBroadcast)
          .Method("OptionChange", &TMVOptionsPage::OptionChange)
          .Method("cbEnableMarvoltClick", &TMVOptionsPage::cbEnableMarvoltClick);
  return info;
}

TMVOptionsPage::TMVOptionsPage(TComponent* Owner) : TPropertySheet(Owner) {
  ReadFormResource(StaticClass());
}

TMVOptionsPage::~TMVOptionsPage() = default;

void TMVOptionsPage::PropertySheetBroadcast(TObject*, TPropertySheetMessage& Message) {
  // Every message the page answers comes with its record; one without it has nothing
  // to load, store or reset, and the page stays as it is.
  if (!Message.Data) return;
  switch (Message.Code) {
    case kLoad:
      LoadOptions(static_cast<TProjectOptions*>(Message.Data));
      break;
    case kStore:
      StoreOptions(static_cast<TProjectOptions*>(Message.Data));
      break;
    case kBeginOverride: {
      auto* record = static_cast<TOptionsOverride*>(Message.Data);
      OverrideMode = true;
      // The master switch is not an overridable option: it has no entry in Overridden, so it is
      // hidden here and its loaded value goes back unchanged at the store.
      cbEnableMarvolt->SetVisible(false);
      InheritedOptions = record->InheritedOptions;
      // The load must come before the flags are copied: checking a box may run OptionChange, which
      // in override mode marks the option overridden. The record's own flags then replace those
      // marks.
      LoadOptions(record->Options);
      for (int option : {kOptAccesses, kOptThis, kOptPointer})
        Overridden[option] = record->Overridden[option];
      UpdateCaptionColors();
      break;
    }
    case kEndOverride: {
      auto* record = static_cast<TOptionsOverride*>(Message.Data);
      OverrideMode = false;
      StoreOptions(record->Options);
      for (int option : {kOptAccesses, kOptThis, kOptPointer})
        record->Overridden[option] = Overridden[option];
      break;
    }
    case kReset:
      ResetToInherited(static_cast<TObject*>(Message.Data));
      break;
    default:
      break;
  }
}

// Loading stays set for the whole copy. Without it, setting the master switch could run its click
// handler, which would overwrite the three kinds: a project with the switch on and only pointer
// checks chosen would come up with all three on.
void TMVOptionsPage::LoadOptions(TProjectOptions* Options) {
  Loading = true;
  cbAccesses->SetChecked(Options->ValidateAccesses);
  cbThis->SetChecked(Options->ValidateThis);
  cbPointer->SetChecked(Options->ValidatePointers);
  cbEnableMarvolt->SetChecked(Options->MVEnabled);
  EnableValidationKinds(OverrideMode ? true : cbEnableMarvolt->GetChecked());
  Loading = false;
}

void TMVOptionsPage::StoreOptions(TProjectOptions* Options) {
  Options->ValidateAccesses = cbAccesses->GetChecked();
  Options->ValidateThis = cbThis->GetChecked();
  Options->ValidatePointers = cbPointer->GetChecked();
  Options->MVEnabled = cbEnableMarvolt->GetChecked();
}

// The group box or the page itself resets all three kinds, and a single box resets only itself.
// Another target changes no value. Before the first begin-override message there is nothing to
// inherit from, so the call does nothing.
void TMVOptionsPage::ResetToInherited(TObject* Target) {
  if (!InheritedOptions) return;
  const bool all = Target == gbValidate || Target == this;
  struct Kind {
    TCheckBox* box;
    int option;
    bool inherited;
  } kinds[] = {
      {cbAccesses, kOptAccesses, InheritedOptions->ValidateAccesses},
      {cbThis, kOptThis, InheritedOptions->ValidateThis},
      {cbPointer, kOptPointer, InheritedOptions->ValidatePointers},
  };
  for (const Kind& k : kinds) {
    if (!all && Target != k.box) continue;
    k.box->SetChecked(k.inherited);  // may mark the option overridden...
    Overridden[k.option] = false;    // ...which the reset then takes back
  }
  UpdateCaptionColors();
}

void TMVOptionsPage::UpdateCaptionColors() {
  if (!OverrideMode) return;
  // Colour 0 is for an inherited value, colour 1 for an overridden one.
  cbAccesses->Font()->SetColor(OverrideCaptionColor[Overridden[kOptAccesses] ? 1 : 0]);
  cbThis->Font()->SetColor(OverrideCaptionColor[Overridden[kOptThis] ? 1 : 0]);
  cbPointer->Font()->SetColor(OverrideCaptionColor[Overridden[kOptPointer] ? 1 : 0]);
}

void TMVOptionsPage::EnableValidationKinds(bool Enabled) {
  cbAccesses->SetEnabled(Enabled);
  cbThis->SetEnabled(Enabled);
  cbPointer->SetEnabled(Enabled);
}

void TMVOptionsPage::OptionChange(TObject* Sender) {
  if (!OverrideMode) return;
  if (Sender == cbAccesses)
    Overridden[kOptAccesses] = true;
  else if (Sender == cbThis)
    Overridden[kOptThis] = true;
  else if (Sender == cbPointer)
    Overridden[kOptPointer] = true;
  UpdateCaptionColors();
}

// A user's click on the master switch sets all three kinds to its own state, so switching it off
// and on again loses a mixed choice and leaves all three checked.
void TMVOptionsPage::cbEnableMarvoltClick(TObject*) {
  if (Loading) return;
  const bool on = cbEnableMarvolt->GetChecked();
  EnableValidationKinds(on);
  cbAccesses->SetChecked(on);
  cbThis->SetChecked(on);
  cbPointer->SetChecked(on);
}
