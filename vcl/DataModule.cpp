/*
 * Runs a data module's creation and destruction handlers at most once each, with flags shared by
 * the lifecycle hooks recording what has run and whether construction got through.
 */
#include "vcl/DataModule.h"

#include <cassert>

const TClassInfo& TDataModule::StaticClass() {
  static const TClassInfo info = TClassBuilder<TDataModule, TComponent>("TDataModule")
                                     .Creatable()
                                     .Property("OnCreate", &TDataModule::SetOnCreate)
                                     .Property("OnDestroy", &TDataModule::SetOnDestroy)
                                     .Property("OldCreateOrder", &TDataModule::SetOldCreateOrder);
  return info;
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}

TDataModule::~TDataModule() {
  assert((!alive_ || beforeDestructionRun_) && "a data module must be destroyed with Free");
}

void TDataModule::Loaded() {
  if (oldCreateOrder_) DoCreate();
}

void TDataModule::AfterConstruction() {
  TComponent::AfterConstruction();
  DoCreate();
  // Set last, so when OnCreate throws here alive_ stays false and BeforeDestruction skips
  // OnDestroy.
  alive_ = true;
}

void TDataModule::BeforeDestruction() {
  beforeDestructionRun_ = true;
  TComponent::BeforeDestruction();
  if (alive_) DoDestroy();
}

void TDataModule::DoCreate() {
  if (createRun_) return;
  // Set before the call, so a handler that throws or re-enters is not run again.
  createRun_ = true;
  if (onCreate_) onCreate_(this);
}

void TDataModule::DoDestroy() {
  if (destroyRun_) return;
  destroyRun_ = true;
  if (onDestroy_) onDestroy_(this);
}
