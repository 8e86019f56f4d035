/*
 * Walks a menu's item tree and stores each item's shortcut text in a map keyed by the item's
 * address, with a watcher that drops an entry when its item goes.
 */
#include "host/sim/SimKeyboard.h"

#include "host/sim/ComponentWatcher.h"
#include "host/sim/ShortCuts.h"

namespace sim {

SimKeyboard::SimKeyboard()
    : watcher_(New<TComponentWatcher>([this](TComponent* gone) { texts_.erase(gone); })) {}

SimKeyboard::~SimKeyboard() {
  // Freed in the body, while texts_ still exists, because the watcher's callback erases from it.
  FreeAndNil(watcher_);
}

void SimKeyboard::SetMenuAccelText(TMenu* Menu) {
  calls_.push_back(Menu);
  if (!Menu) return;
  TMenuItem* root = Menu->Items();
  for (int i = 0; i < root->Count(); ++i)
    Refresh(root->Items(i));
}

void SimKeyboard::Refresh(TMenuItem* item) {
  // Overwrites any earlier text, so another call picks up a changed shortcut.
  texts_[item] = ShortCutToText(item->ShortCut());
  watcher_->Watch(item);
  for (int i = 0; i < item->Count(); ++i)
    Refresh(item->Items(i));
}

std::optional<std::string> SimKeyboard::AccelText(const TMenuItem* item) const {
  auto it = texts_.find(item);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim
