// The check two fuzz targets share: the log window's tree stands for the line buffer's
// lines from `firstLine` on, each subtree its line's in pre-order, with each line's text
// and nesting.
#pragma once

#include <string>
#include <vector>

#include "FuzzInput.h"
#include "logwindow/Mvlog.h"
#include "store/Mvline.h"

namespace fuzz {

inline void CheckTreeShowsLines(TMarvoltLog* log, int firstLine) {
  std::vector<TMVMessageLine*> order;
  struct Walker {
    std::vector<TMVMessageLine*>& out;
    void operator()(TMVMessageLine* l) {
      out.push_back(l);
      for (int i = 0; i < l->GetChildCount(); ++i)
        (*this)(l->GetChild(i));
    }
  } walk{order};
  for (int i = firstLine; i < MVLineBuffer->GetCount(); ++i)
    walk(MVLineBuffer->GetLine(i));
  TTreeNodes* nodes = log->mvTreeView->Items();
  Expect("tree nodes", static_cast<int>(order.size()), nodes->Count());
  std::size_t i = 0;
  for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNext(), ++i) {
    auto* line = static_cast<TMVMessageLine*>(n->Data());
    if (line != order[i]) Fail("node " + std::to_string(i) + " stands for", "its line", "another");
    Expect("node text", line->GetText().str(), n->Text().str());
    const TTreeNode* parent = n->Parent();
    if ((parent ? parent->Data() : nullptr) != line->Parent)
      Fail("node " + std::to_string(i) + " sits under", "its parent's node", "another");
  }
}

}  // namespace fuzz
