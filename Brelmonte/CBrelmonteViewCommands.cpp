// The menu commands that reach the view: most send a fixed function number
// (with an option) to the controller and take their menu state from the
// controller's state of a function; a few ask first, and the settings
// reset is the view's own.
#include <cstdint>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/CDlgMark.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryStart.h"
#include "platform/Cursor.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

namespace {

enum : uint8_t { kEnabled = 1, kChecked = 2 };

struct Forwarded {
  uint32_t command;
  int32_t function;
  int32_t option;
  int32_t stateOf;
  uint8_t update;
  bool wait;
  int32_t confirmation;  // 0 none, else 1..3
};

constexpr Forwarded kForwarded[] = {
    {32814, 1, 0, 1, kEnabled, false, 0},
    {32813, 2, 0, 2, kEnabled, false, 0},
    {32920, 4, 0, 4, kEnabled, true, 0},
    {32921, 5, 0, 5, kEnabled, true, 0},
    {32819, 7, 0, 7, kChecked, false, 0},
    {32820, 8, 0, 8, kChecked, false, 0},
    {32918, 9, 0, 9, kChecked, false, 0},
    {32836, 10, 0, 10, kEnabled, false, 0},
    {32837, 11, 0, 11, kEnabled, false, 0},
    {32822, 19, 0, 19, kChecked, false, 0},
    {32967, 19, 0, 19, kChecked, false, 0},
    {32823, 20, 0, 20, kChecked, false, 0},
    {32968, 20, 0, 20, kChecked, false, 0},
    {32824, 21, 0, 21, kChecked, false, 0},
    {32969, 21, 0, 21, kChecked, false, 0},
    {32825, 22, 0, 22, kChecked, false, 0},
    {32970, 22, 0, 22, kChecked, false, 0},
    {32826, 23, 0, 23, kChecked, false, 0},
    {32971, 23, 0, 23, kChecked, false, 0},
    {32972, 24, 0, 24, kChecked, false, 0},
    {32821, 25, 0, 25, kChecked, false, 0},
    {32827, 26, 0, 26, kChecked, false, 0},
    {32868, 30, 0, 30, kEnabled, true, 0},
    {32874, 31, 0, 31, kEnabled, true, 1},
    {32872, 32, 0, 32, kEnabled, true, 2},
    {32931, 44, 0, 44, kEnabled, false, 0},
    {32811, 45, 0, 45, kEnabled, true, 0},
    {32829, 46, 0, 46, kEnabled, true, 0},
    {32867, 47, 0, 47, kChecked, false, 0},
    {32928, 47, 3, 47, kChecked, false, 0},
    {32866, 48, 0, 1, kEnabled, false, 0},
    {32861, 49, 0, 49, kEnabled, false, 0},
    {32932, 51, 0, 51, kEnabled, false, 0},
    {32933, 52, 0, 52, kEnabled, false, 0},
    {32934, 53, 0, 53, kEnabled, false, 0},
    {32935, 54, 0, 54, kEnabled, false, 0},
    {32936, 55, 0, 55, kEnabled, false, 0},
    {32937, 56, 0, 56, kEnabled, false, 0},
    {32816, 58, 0, 58, kChecked, false, 0},
    {32817, 59, 0, 59, kChecked, false, 0},
    {32879, 67, 0, 67, kChecked, false, 0},
    {32880, 68, 0, 68, kChecked, false, 0},
    {32881, 69, 0, 69, kChecked, false, 0},
    {32882, 70, 0, 70, kChecked, false, 0},
    {32946, 71, 0, 71, kEnabled, false, 0},
    {32929, 72, 0, 72, kEnabled, false, 3},
    {32947, 73, 0, 73, kChecked, false, 0},
    {32950, 76, 0, 76, kEnabled, false, 0},
    {32960, 77, 0, 77, kEnabled, false, 0},
    {32966, 79, 0, 79, kEnabled, false, 0},
    {32973, 80, 0, 80, kEnabled, false, 0},
    {32977, 82, 0, 82, kChecked, false, 0},
};

const Forwarded* Find(uint32_t command) {
  for (const Forwarded& f : kForwarded)
    if (f.command == command) return &f;
  return nullptr;
}

// Every confirmation's default answer is No: Enter never runs what cannot
// be undone.
bool Confirm(int32_t which) {
  const char* text = which == 1   ? CBrelmonteView::kConfirmResetAllText
                     : which == 2 ? CBrelmonteView::kConfirmCopyToAllText
                                  : CBrelmonteView::kConfirmTroubleshootingText;
  plat::MessageBoxRequest r;
  r.text = text;
  r.caption = "";
  r.icon = plat::MessageIcon::Question;
  r.buttons = plat::MessageButtons::YesNo;
  r.defaultButton = 2;
  return plat::ShowMessageBox(r) == plat::kAnswerYes;
}

}  // namespace

bool CBrelmonteView::ForwardCommand(BrelmonteMain& main, uint32_t command) {
  if (command == kAutoExposureCommand) {
    plat::SetCursor(plat::CursorShape::Wait);
    const int16_t result = main.ExecuteAutoExposure();
    plat::SetCursor(plat::CursorShape::Arrow);
    if (result < 0) plat::ShowMessageBox(kAutoExposureFailedText, "", plat::MessageIcon::Stop);
    return true;
  }
  const Forwarded* f = Find(command);
  if (f == nullptr) return false;
  if (f->confirmation != 0 && !Confirm(f->confirmation)) return true;
  if (f->wait) plat::SetCursor(plat::CursorShape::Wait);
  const int16_t result = main.Function(f->function, -1, -1, f->option);
  if (f->wait) plat::SetCursor(plat::CursorShape::Arrow);
  if (f->function == 2 && result != 0 && result != 5)
    plat::ShowMessageBox(kBatchDevelopErrorText, "", plat::MessageIcon::Stop);
  return true;
}

bool CBrelmonteView::ForwardedCommandState(BrelmonteMain& main, uint32_t command, bool* enabled, int32_t* checked) {
  if (command == kAutoExposureCommand) {
    // Enabled with the current frame's set; checked while its brightness
    // is automatic.
    const QonGDevelopParam* set = main.GetDevelopParam(main.GetCurrentIndex());
    if (enabled) *enabled = set != nullptr;
    if (checked) *checked = set != nullptr && int32_t(set->brightness.GetMethod()) == 1 ? 1 : 0;
    return true;
  }
  const Forwarded* f = Find(command);
  if (f == nullptr) return false;
  uint8_t on = 0;
  const bool e = main.GetFunctionState(f->stateOf, &on);
  if (enabled) *enabled = e;
  if (checked) *checked = f->update == kChecked ? (on != 0 ? 1 : 0) : -1;
  return true;
}

bool CBrelmonteView::OnCommand(uint32_t command) {
  if (command == kResetSettingsCommand) {
    ResetSettings();
    return true;
  }
  // The colour-matching commands are the main dialog's own.
  if (command == uint32_t(CDlgMain::kCmdColorMatching) || command == uint32_t(CDlgMain::kCmdAutoColorMatching)) {
    dialog_->SendMessage(plat::kWmCommand, plat::WParam(command), 0);
    return true;
  }
  return ForwardCommand(*dialog_, command);
}

bool CBrelmonteView::AskMarks(int32_t* bits, int32_t* mask) {
  return dialog_ && CDlgMark::Ask(dialog_.get(), dialog_->Handle(), bits, mask);
}

std::string CBrelmonteView::GetInstallFolder() {
  CBrelmonteApp* app = CBrelmonteApp::Current();
  if (!app || !app->GetInstallFolder().IsValid() || !app->GetInstallFolder().GetFolderText()) return std::string();
  return app->GetInstallFolder().GetFolderText();
}

bool CBrelmonteView::ResetSettings() {
  if (!Confirm(3)) return false;
  QonGGlobal* g = GetQonGGlobal();
  if (g) g->writeSettingsAtExit = 0;
  DeleteSettingsFiles(g);
  plat::ShowMessageBox(kClosingText, "", plat::MessageIcon::Information);
  // The main window (the frame the view sits in) closes.
  if (plat::Window* top = IsAlive() ? GetTopLevel() : nullptr) top->PostMessage(plat::kWmClose);
  return true;
}
