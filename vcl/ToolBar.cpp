/*
 * Describes the toolbar's properties to the class system and keeps its image list pointer valid:
 * SetImages moves the free notification from the old list to the new one, and Notification forgets
 * a list that is being removed.
 */
#include "vcl/ToolBar.h"

#include "vcl/ImageList.h"

const TClassInfo& TToolBar::StaticClass() {
  static const TClassInfo info = TClassBuilder<TToolBar, TWinControl>("TToolBar")
                                     .Creatable()
                                     .Property("Images", &TToolBar::SetImages)
                                     .Property("Flat", &TToolBar::SetFlat);
  return info;
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
  InitBounds(0, 0, 150, 29);
  InitAlign(alTop);
}

TToolBar::~TToolBar() {
  // Ends the notification tie to an image list that may outlive the toolbar.
  SetImages(nullptr);
}

void TToolBar::SetImages(TCustomImageList* images) {
  if (images == images_) return;
  if (images_) RemoveFreeNotification(images_);
  images_ = images;
  if (images_) FreeNotification(images_);
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}
