/*
 * Registers the splitter with its MinSize property and starts it 3 wide and 100 high, aligned to
 * the left.
 */
#include "vcl/Splitter.h"

const TClassInfo& TSplitter::StaticClass() {
  static const TClassInfo info = TClassBuilder<TSplitter, TControl>("TSplitter")
                                     .Creatable()
                                     .Property("MinSize", &TSplitter::SetMinSize);
  return info;
}

TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner) {
  InitBounds(0, 0, 3, 100);
  InitAlign(alLeft);
}
