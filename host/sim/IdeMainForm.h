// The IDE's main window, read from its form resource (IdeMainForm.form): the main menu
// with the File, Edit, View (and its Debugger sub-menu, where "ViewCPUItem" is),
// Run and Help menus, the IDE's action list with its commands in the categories "File",
// "Edit", "View" and "Debug", and the image list of their images.
//
// The window owns all of its menu items: it is the IDE's menu owner.  The commands and
// the items without a command only report that they ran (Executed), which is all a
// driver needs to see what a click did.
#pragma once

#include <string>
#include <vector>

#include "vcl/Actions.h"
#include "vcl/Forms.h"
#include "vcl/ImageList.h"
#include "vcl/Menus.h"

namespace sim {

#define TIDEMAINFORM_FIELDS(F) \
  F(TImageList, ImageList1) F(TActionList, ActionList1) F(TMainMenu, MainMenu1)

class TIdeMainForm : public TForm {
 public:
  DECLARE_CLASS_INFO
  PUBLISHED_FIELDS(TIdeMainForm, TIDEMAINFORM_FIELDS)

  explicit TIdeMainForm(TComponent* AOwner);

  // The images the window brings along, before anything is merged into its list.
  static constexpr int kOwnImageCount = 3;

  // Names of the commands executed and the items clicked, in order.
  const std::vector<std::string>& Executed() const { return executed_; }

  // Published: every command's OnExecute and the OnClick of the items without one.
  void CommandExecute(TObject* Sender);
  void MenuItemClick(TObject* Sender);

 private:
  std::vector<std::string> executed_;
};

}  // namespace sim
