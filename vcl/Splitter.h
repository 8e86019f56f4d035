// The splitter: a thin control between two aligned controls that the user drags to
// share the room between them.  The stand-in keeps its place and size only.
#pragma once

#include "vcl/Controls.h"

class TSplitter : public TControl {
 public:
  DECLARE_CLASS_INFO
  explicit TSplitter(TComponent* AOwner);

  int MinSize() const { return minSize_; }
  void SetMinSize(int size) { minSize_ = size; }

 private:
  int minSize_ = 30;
};
