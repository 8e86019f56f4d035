// The project options dialog, as the package sees it: its pages (property sheets), the
// registry of page classes, the project's option values and the records the dialog
// sends while the user edits options that override inherited ones.
#pragma once

#include <cstdint>

#include "vcl/ClassInfo.h"
#include "vcl/Closure.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

// How many options the dialog knows; override flags are indexed by option number.
inline constexpr int kProjectOptionCount = 64;

// The project's option values.  The checker's four switches are one-byte booleans that
// follow each other in this order.
struct TProjectOptions {
  std::int32_t OptimizationLevel = 0;
  bool DebugInformation = true;
  bool ValidateAccesses = false;  // option 44
  bool ValidateThis = false;      // option 45
  bool ValidatePointers = false;  // option 46
  bool MVEnabled = false;
};

// Sent with the begin- and end-override messages.
struct TOptionsOverride {
  std::int32_t Level = 0;                       // which level of the project is edited
  TProjectOptions* InheritedOptions = nullptr;  // what applies where nothing is overridden
  TProjectOptions* Options = nullptr;           // the values being edited
  bool Overridden[kProjectOptionCount] = {};    // per option: set on this level
};

// One numbered message of the dialog to its pages.
struct TPropertySheetMessage {
  std::int32_t Code = 0;
  void* Data = nullptr;
};

using TPropertySheetBroadcastEvent = TClosure<TObject*, TPropertySheetMessage&>;

// A page of the project options dialog.  The dialog creates one of every registered
// class when it builds itself and talks to it only through OnBroadcast.
class TPropertySheet : public TWinControl {
 public:
  DECLARE_CLASS_INFO
  explicit TPropertySheet(TComponent* AOwner);

  const TPropertySheetBroadcastEvent& OnBroadcast() const { return onBroadcast_; }
  void SetOnBroadcast(const TPropertySheetBroadcastEvent& handler) { onBroadcast_ = handler; }
  // What the dialog calls: runs OnBroadcast with the page as Sender.
  void Broadcast(TPropertySheetMessage& Message);

 private:
  TPropertySheetBroadcastEvent onBroadcast_;
};

// Page classes the dialog creates; a class must derive from TPropertySheet and be
// creatable by class reference.  Registering a class twice keeps one entry;
// unregistering a class that is not registered does nothing.
void RegisterPropertySheetClass(const TClassInfo* PageClass);
void UnregisterPropertySheetClass(const TClassInfo* PageClass);

// The caption colour of an inherited option (index 0) and an overridden one (index 1).
extern TColor OverrideCaptionColor[2];
