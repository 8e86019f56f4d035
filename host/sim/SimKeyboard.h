// The IDE's keyboard service: the accelerator texts shown beside menu items.
//
// SetMenuAccelText gives every item of the menu (sub-menus included) the text of its
// shortcut ("Ctrl+F2"; empty without one).  An item added later has no text until the
// next call, which is why the package calls it after merging its item.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/IdeServices.h"

namespace sim {

class TComponentWatcher;

class SimKeyboard final : public TKeyboardService {
 public:
  SimKeyboard();
  ~SimKeyboard() override;

  // A null menu is counted as a call and changes nothing.
  void SetMenuAccelText(TMenu* Menu) override;

  // The text the item shows; nullopt when no call has reached the item yet.
  std::optional<std::string> AccelText(const TMenuItem* item) const;
  // The menus the calls were given, in order (for identity only: a menu may be gone).
  const std::vector<const TMenu*>& Calls() const { return calls_; }

 private:
  void Refresh(TMenuItem* item);

  std::map<const TComponent*, std::string> texts_;
  std::vector<const TMenu*> calls_;
  TComponentWatcher* watcher_ = nullptr;  // forgets the texts of items that go
};

}  // namespace sim
