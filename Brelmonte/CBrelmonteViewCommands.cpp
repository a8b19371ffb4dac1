// The menu commands that reach the view: most send a fixed function number
// (with an option) to the controller and take their menu state from the
// controller's state of a function; a few ask first, and the settings
// reset is the view's own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/CDlgControl.h"
#include "Brelmonte/CDlgControlProductVer10.h"
#include "Brelmonte/CDlgMark.h"
#include "Brelmonte/CMainFrame.h"
#include "Brelmonte/CProgressDlg.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/QonETest/QonETest.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGLibraryStart.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "platform/MessageBox.h"
#include "ui/Cursor.h"
#include "ui/WindowMessages.h"

namespace {

// The values are compared one by one, not combined as bits. kAlways never asks the controller,
// kEnabled takes only the enabled state from it, and kChecked takes the check mark as well.
enum : uint8_t { kAlways = 0, kEnabled = 1, kChecked = 2 };

// What a command does. The first group needs only the controller; the
// second the view (its panel, windows and settings).
enum class Act : uint8_t {
  Function,       // the controller's function a with option b
  CloseFiles,     // every open frame closed
  AutoExposure,   // average metering on the current frame
  ExportTiff,     // debug: the current non-RAW frame copied as TIFF
  ExportJpeg,     // ... as JPEG
  ExportLinear,   // debug: the current RAW frame as a linear 16-bit TIFF
  Dump,           // debug: the frame's Tiff/Exif/Ciff text (a: mapping)
  SubImage,       // debug: the RAW frame's embedded JPEG extracted
  Reliability,    // debug: the RAW develop self-test with the panel's set
  Orientation,    // debug: user orientation a
  NewEngine,      // debug: the library's new-engine switch toggled
  Cache,          // debug: the library's cache switch toggled
  GainMethod,     // debug: develop-gain method a
  WBMethod,       // debug: white-balance method a
  SplitThread,    // debug: split-thread develop toggled
  // Running such a row does nothing but still counts as handled, so the command is not offered
  // elsewhere.
  Inert,          // an entry without an operation: always greyed
  // --- the view's ---
  PanelApply,     // the standard panel's set applied to the preview
  PanelSave,      // the standard panel's parameter file saved
  PanelRegister,  // the standard panel's set into temporary register a
  Histogram,
  DetailedPanel,
  FileList,
  GenericFormat,
  ColorMatching,  // the main dialog's own command
  Timing,         // timing mode a toggled
  DevelopReport,  // develop-time report at reduction a, b repeats
  ThreadTest,
  ResetSettings,
};

// One row of the table. The same row serves running the command and reporting its menu state, so
// the two cannot drift apart.
struct Command {
  uint32_t command;
  Act act;
  // The meaning depends on act: a function number and its option, a reduction and a repeat count,
  // or a single parameter in a with b left at 0.
  int32_t a, b;
  int32_t stateOf;       // Function rows: the function whose state the item takes
  uint8_t update;        // Function rows: kAlways enabled, kEnabled from the state, or kChecked as well
  bool wait;             // a wait cursor while it runs
  // Picks the text in Confirm: 1 for the reset of all, 2 for the copy to all, 3 for
  // troubleshooting. It is read in ForwardCommand only, so a row of the view has to ask for
  // itself, as ResetSettings does.
  int32_t confirmation;  // 0 none, else 1..3
};

// Builds a Function row. A negative stateOf means the function's own state; a row such as F(32866,
// 48, kEnabled, 0, 1) runs function 48 but is greyed or enabled by the state of function 1.
constexpr Command F(uint32_t command, int32_t function, uint8_t update, int32_t option = 0, int32_t stateOf = -1,
                    bool wait = false, int32_t confirmation = 0) {
  return Command{command, Act::Function, function, option, stateOf < 0 ? function : stateOf, update, wait,
                 confirmation};
}
// Builds a row for the other acts. stateOf and update get fillers here, since only Function rows
// read them.
constexpr Command A(uint32_t command, Act act, int32_t a = 0, int32_t b = 0, bool wait = false,
                    int32_t confirmation = 0) {
  return Command{command, act, a, b, -1, 0, wait, confirmation};
}

// Every command of the menus and the toolbar that reaches the view: the
// menu, its key (through the same function where it has one) and the
// toolbar button all run the row of their command.
constexpr Command kCommands[] = {
    F(32808, 15, kAlways),
    F(32809, 16, kAlways),
    A(32924, Act::CloseFiles),
    F(32814, 1, kEnabled),
    F(32813, 2, kEnabled),
    F(32920, 4, kEnabled, 0, -1, true),
    F(32921, 5, kEnabled, 0, -1, true),
    F(32819, 7, kChecked),
    F(32820, 8, kChecked),
    F(32918, 9, kChecked),
    F(32836, 10, kEnabled),
    F(32837, 11, kEnabled),
    F(32822, 19, kChecked),
    F(32967, 19, kChecked),
    F(32823, 20, kChecked),
    F(32968, 20, kChecked),
    F(32824, 21, kChecked),
    F(32969, 21, kChecked),
    F(32825, 22, kChecked),
    F(32970, 22, kChecked),
    F(32826, 23, kChecked),
    F(32971, 23, kChecked),
    F(32972, 24, kChecked),
    F(32821, 25, kChecked),
    F(32827, 26, kChecked),
    F(32868, 30, kEnabled, 0, -1, true),
    F(32874, 31, kEnabled, 0, -1, true, 1),
    F(32872, 32, kEnabled, 0, -1, true, 2),
    F(32931, 44, kEnabled),
    F(32811, 45, kEnabled, 0, -1, true),
    F(32829, 46, kEnabled, 0, -1, true),
    F(32867, 47, kChecked),
    F(32928, 47, kChecked, 3),
    F(32866, 48, kEnabled, 0, 1),
    F(32861, 49, kEnabled),
    F(32932, 51, kEnabled),
    F(32933, 52, kEnabled),
    F(32934, 53, kEnabled),
    F(32935, 54, kEnabled),
    F(32936, 55, kEnabled),
    F(32937, 56, kEnabled),
    F(32816, 58, kChecked),
    F(32817, 59, kChecked),
    F(32879, 67, kChecked),
    F(32880, 68, kChecked),
    F(32881, 69, kChecked),
    F(32882, 70, kChecked),
    F(32946, 71, kEnabled),
    F(32929, 72, kEnabled, 0, -1, false, 3),
    F(32947, 73, kChecked),
    F(32950, 76, kEnabled),
    F(32960, 77, kEnabled),
    F(32966, 79, kEnabled),
    F(32973, 80, kEnabled),
    F(32977, 82, kChecked),
    A(CBrelmonteView::kAutoExposureCommand, Act::AutoExposure, 0, 0, true),
    A(CBrelmonteView::kCenterWeightedExposureCommand, Act::Inert),
    A(CBrelmonteView::kEvaluativeExposureCommand, Act::Inert),
    A(32775, Act::ExportTiff),
    A(32776, Act::ExportJpeg),
    A(32961, Act::ExportLinear, 0, 0, true),
    A(32976, Act::Inert),
    A(32959, Act::Inert),
    A(32779, Act::Dump, 0),
    A(32780, Act::Dump, 1),
    A(32835, Act::SubImage, 0, 0, true),
    A(32806, Act::Reliability, 0, 0, true),
    A(32784, Act::Orientation, 1),
    A(32785, Act::Orientation, 2),
    A(32786, Act::Orientation, 3),
    A(32787, Act::Orientation, 4),
    A(32788, Act::Orientation, 5),
    A(32789, Act::Orientation, 6),
    A(32790, Act::Orientation, 7),
    A(32791, Act::Orientation, 8),
    A(32792, Act::NewEngine),
    A(32794, Act::Cache),
    A(32796, Act::GainMethod, 0),
    A(32797, Act::GainMethod, 2),
    A(32798, Act::GainMethod, 1),
    A(32799, Act::WBMethod, 0),
    A(32800, Act::WBMethod, 2),
    A(32801, Act::WBMethod, 1),
    A(32804, Act::SplitThread),
    A(32815, Act::PanelApply),
    A(32862, Act::PanelSave),
    A(32875, Act::PanelRegister, 0),
    A(32876, Act::PanelRegister, 1),
    A(32877, Act::PanelRegister, 2),
    A(32878, Act::PanelRegister, 3),
    A(CBrelmonteView::kHistogramCommand, Act::Histogram),
    A(CBrelmonteView::kDetailedPanelCommand, Act::DetailedPanel),
    A(CBrelmonteView::kFileListCommand, Act::FileList),
    A(CBrelmonteView::kGenericFormatCommand, Act::GenericFormat),
    A(uint32_t(CDlgMain::kCmdColorMatching), Act::ColorMatching),
    A(uint32_t(CDlgMain::kCmdAutoColorMatching), Act::ColorMatching),
    A(CBrelmonteView::kTimingReportCommand, Act::Timing, 1),
    A(CBrelmonteView::kTimingMeasureCommand, Act::Timing, 4),
    A(CBrelmonteView::kDevelopFullCommand, Act::DevelopReport, 1, 1),
    A(CBrelmonteView::kDevelopHalfCommand, Act::DevelopReport, 2, 5),
    A(CBrelmonteView::kDevelopQuarterCommand, Act::DevelopReport, 4, 10),
    A(CBrelmonteView::kThreadTestCommand, Act::ThreadTest),
    A(CBrelmonteView::kResetSettingsCommand, Act::ResetSettings),
};

// Depends on the order of Act: everything from PanelApply on belongs to the view. A new act must
// be put on the right side of that line, or it ends up in a switch that has no case for it.
bool NeedsView(Act act) { return act >= Act::PanelApply; }

// Scans from the top, so the first row with the number wins. Commands are looked up by their own
// number; several may share a function, as 32822 and 32967 both run 19.
const Command* Find(uint32_t command) {
  for (const Command& c : kCommands)
    if (c.command == command) return &c;
  return nullptr;
}

// Every confirmation's default answer is No: Enter never runs what cannot
// be undone.
bool Confirm(int32_t which) {
  // Any number other than 1 or 2 gets the troubleshooting text. Zero does not arrive here, because
  // ForwardCommand tests for it first.
  const char* text = which == 1   ? CBrelmonteView::kConfirmResetAllText
                     : which == 2 ? CBrelmonteView::kConfirmCopyToAllText
                                  : CBrelmonteView::kConfirmTroubleshootingText;
  plat::MessageBoxRequest r;
  r.text = text;
  r.caption = "";
  r.icon = plat::MessageIcon::Question;
  r.buttons = plat::MessageButtons::YesNo;
  r.defaultButton = 2;
  // Only an explicit Yes counts; every other answer is taken as a refusal.
  return plat::ShowMessageBox(r) == plat::kAnswerYes;
}

bool NewEngineOn() { return GetFileDataUseNewEngine() != 0; }

// Reads the library's global on each call instead of keeping a copy. Without a global the cache
// counts as off.
bool CacheOn() {
  const QonGGlobal* g = GetQonGGlobal();
  return g != nullptr && g->developCache != 0;
}

// The controller's part of a row; false for a row of the view.
bool RunOnController(BrelmonteMain& main, const Command& c) {
  switch (c.act) {
    case Act::Function: {
      const int16_t result = main.Function(c.a, -1, -1, c.b);
      // Function 2 is the one whose result is looked at here: 0 and 5 pass silently, any other
      // value brings up the batch develop error. Results of other functions are dropped.
      if (c.a == 2 && result != 0 && result != 5)
        plat::ShowMessageBox(CBrelmonteView::kBatchDevelopErrorText, "", plat::MessageIcon::Stop);
      return true;
    }
    case Act::CloseFiles: main.CloseFiles(); return true;
    case Act::AutoExposure:
      // Only a negative result is a failure; zero and positive values pass without a message.
      if (main.ExecuteAutoExposure() < 0)
        plat::ShowMessageBox(CBrelmonteView::kAutoExposureFailedText, "", plat::MessageIcon::Stop);
      return true;
    // The exports, the dump and the extraction say what they did.
    case Act::ExportTiff: main.ExportCopyTiff(); return true;
    case Act::ExportJpeg: main.ExportCopyJpeg(); return true;
    case Act::ExportLinear: main.ExportLinearTiff(); return true;
    case Act::Dump: main.DumpTiffExif(c.a != 0); return true;
    case Act::SubImage: main.ExtractSubImage(); return true;
    case Act::Reliability: {
      // The test needs the set of the panel. Without one the user is told, and the command still
      // counts as handled.
      QonGDevelopParam* set = main.GetPanelDevelopParam();
      if (set == nullptr) {
        plat::ShowMessageBox(CBrelmonteView::kCannotDevelopText, "", plat::MessageIcon::Warning);
        return true;
      }
      const int16_t status = main.TestRawDevelopReliability(set);
      if (status == kQonETestCancelled) return true;  // cancelled: no verdict
      const bool passed = status == 0;
      plat::ShowMessageBox(passed ? CBrelmonteView::kReliabilityPassedText : CBrelmonteView::kReliabilityFailedText,
                           "", passed ? plat::MessageIcon::Information : plat::MessageIcon::Stop);
      return true;
    }
    case Act::Orientation: main.AddUserOrientation(c.a, -1); return true;
    case Act::NewEngine:
      // The setter takes 0 or 1, so the switch is flipped from what the library reports now. The
      // layer is refreshed afterwards so that the picture follows the new setting.
      SetFileDataUseNewEngine(NewEngineOn() ? 0 : 1);
      main.RefreshLayer();
      return true;
    case Act::Cache: {
      // The new value is worked out once, before anything is set. CacheOn reads the library's
      // state, so asking again after the first setter could give the opposite answer and leave
      // library and controller with different values.
      const bool on = !CacheOn();
      SetDevelopChainCache(on);
      main.SetCache(on);
      main.RefreshLayer();
      return true;
    }
    case Act::GainMethod:
      // Both the library and the controller are told: the library develops by this mode, while the
      // check mark in StateOnController is read back from the controller. The white-balance method
      // below works the same way.
      SetDevelopChainModeA(c.a);
      main.SetGainMethod(c.a);
      main.RefreshLayer();
      return true;
    case Act::WBMethod:
      SetDevelopChainModeB(c.a);
      main.SetWBMethod(c.a);
      main.RefreshLayer();
      return true;
    case Act::SplitThread: SetSplitThreadDevelop(!GetSplitThreadDevelop()); return true;
    case Act::Inert: return true;
    // Tells the caller that the row belongs to the view; nothing has been done.
    default: return false;
  }
}

// The controller's part of a row's state; false for a row of the view.
bool StateOnController(BrelmonteMain& main, const Command& c, bool* enabled, int32_t* checked) {
  // An act that sets neither value reports an enabled item with -1, which is distinct from 0 for
  // unchecked and 1 for checked.
  bool e = true;
  int32_t k = -1;
  switch (c.act) {
    case Act::Function: {
      uint8_t on = 0;
      // The controller is not asked for a kAlways row. The state is that of stateOf, which may
      // differ from the function the row runs; on keeps its 0 if the controller writes nothing.
      e = c.update == kAlways || main.GetFunctionState(c.stateOf, &on);
      // The mark is reported even when the item is disabled, so a greyed item can still show 0 or
      // 1.
      if (c.update == kChecked) k = on != 0 ? 1 : 0;
      break;
    }
    case Act::CloseFiles: e = main.GetFileCount() > 0; break;
    case Act::AutoExposure: {
      // Enabled with the current frame's set; checked while its
      // brightness is automatic.
      const QonGDevelopParam* set = main.GetDevelopParam(main.GetCurrentIndex());
      e = set != nullptr;
      // Without a set the item is both greyed and unchecked, and the set is not dereferenced.
      k = set != nullptr && int32_t(set->brightness.GetMethod()) == 1 ? 1 : 0;
      break;
    }
    case Act::ExportTiff:
    case Act::ExportJpeg:
    case Act::ExportLinear:
    case Act::Dump:
    case Act::SubImage:
    case Act::Orientation:
    case Act::Reliability:
      // What the operations need: one frame selected and a current frame.
      e = BrelmonteSelectedCount.load() == 1 && main.GetCurrentFileData() != nullptr;
      break;
    case Act::NewEngine: k = NewEngineOn() ? 1 : 0; break;
    case Act::Cache:
      // The cache, the two methods and the split-thread switch can be chosen only while the new
      // engine is on. Their check marks are still reported when it is off, so the setting stays
      // visible on the greyed item.
      e = NewEngineOn();
      k = CacheOn() ? 1 : 0;
      break;
    case Act::GainMethod:
      e = NewEngineOn();
      // Each method has one row per value, so comparing with the row's own parameter checks one
      // item of the group at a time.
      k = main.GetGainMethod() == c.a ? 1 : 0;
      break;
    case Act::WBMethod:
      e = NewEngineOn();
      k = main.GetWBMethod() == c.a ? 1 : 0;
      break;
    case Act::SplitThread:
      e = NewEngineOn();
      k = GetSplitThreadDevelop() ? 1 : 0;
      break;
    case Act::Inert: e = false; break;
    default: return false;
  }
  // Either pointer may be null when the caller wants only the other answer. Both are written only
  // here, so a false return leaves them untouched.
  if (enabled) *enabled = e;
  if (checked) *checked = k;
  return true;
}

}  // namespace

// Runs a command with the controller alone, without a view. False means the command is unknown or
// needs the view, and nothing has been done; true means it was handled, even if the operation
// itself failed or was declined.
bool CBrelmonteView::ForwardCommand(BrelmonteMain& main, uint32_t command) {
  const Command* c = Find(command);
  if (c == nullptr || NeedsView(c->act)) return false;
  // A declined question returns true: the command was dealt with, and the caller must not try it
  // elsewhere.
  if (c->confirmation != 0 && !Confirm(c->confirmation)) return true;
  // Set only after the question has been answered, so the wait cursor does not show over the
  // confirmation. Afterwards the arrow is set outright; the earlier shape is not remembered.
  if (c->wait) plat::SetCursor(plat::CursorShape::Wait);
  RunOnController(main, *c);
  if (c->wait) plat::SetCursor(plat::CursorShape::Arrow);
  return true;
}

// The counterpart of ForwardCommand with the same split of rows. On false neither output has been
// written, so the caller's own values stand.
bool CBrelmonteView::ForwardedCommandState(BrelmonteMain& main, uint32_t command, bool* enabled, int32_t* checked) {
  const Command* c = Find(command);
  return c != nullptr && !NeedsView(c->act) && StateOnController(main, *c, enabled, checked);
}

// Rows of the controller go through ForwardCommand, which brings the question and the wait cursor
// with it. For rows of the view those two fields are not read; a new row that needs them must
// handle them in its own case.
bool CBrelmonteView::OnCommand(uint32_t command) {
  const Command* c = Find(command);
  if (c == nullptr) return false;
  if (!NeedsView(c->act)) return ForwardCommand(*dialog_, command);
  switch (c->act) {
    case Act::PanelApply:
      if (StandardPanelShown()) panel_->ApplyChanges();
      return true;
    case Act::PanelSave:
      if (StandardPanelShown()) panel_->SaveParamFile();
      return true;
    // The table counts registers from 0 and RegisterTemporary from 1, which then subtracts 1 again
    // for the panel. Command 32875 has a = 0, becomes slot 1 and is stored as reserve parameter 0.
    case Act::PanelRegister: RegisterTemporary(c->a + 1); return true;
    case Act::Histogram: ToggleHistogram(); return true;
    case Act::DetailedPanel: SetDetailedPanelShown(!detailed_); return true;
    case Act::FileList: {
      const QonGGlobal* g = GetQonGGlobal();
      const char* folder = g != nullptr ? g->userFolder.GetFolderText() : nullptr;
      // A missing folder is passed as an empty string, which the writer treats as a failure and
      // reports, so the user gets a message instead of silence.
      WriteFileInformationList(folder != nullptr ? folder : "");
      return true;
    }
    case Act::GenericFormat: dialog_->OpenGenericFormat(); return true;
    // Two commands share this act, so the number that came in is passed on and the main dialog
    // tells them apart.
    case Act::ColorMatching: dialog_->SendMessage(plat::kWmCommand, plat::WParam(command), 0); return true;
    case Act::Timing:
      // Choosing the active mode switches timing off, choosing another replaces it: with mode 1
      // on, the row with 4 gives 4, and choosing it again gives 0.
      BrelmonteDevelopTimingMode = BrelmonteDevelopTimingMode.load() == c->a ? 0 : c->a;
      return true;
    case Act::DevelopReport:
      // Does nothing while timing is off, matching the greyed item in CommandState. The command
      // counts as handled either way.
      if (BrelmonteDevelopTimingMode.load() != 0) RunDevelopTimeReport(c->a, c->b);
      return true;
    case Act::ThreadTest:
      if (BrelmonteDevelopTimingMode.load() != 0) RunTimedDevelop();
      return true;
    case Act::ResetSettings: ResetSettings(); return true;
    default: return false;
  }
}

// Slots run from 1 to 4. Any other slot, or a panel that is not shown, is ignored without a
// message.
void CBrelmonteView::RegisterTemporary(int32_t slot) {
  if (StandardPanelShown() && slot >= 1 && slot <= 4) panel_->StoreReserveParam(slot - 1);
}

// The order of the tests matters: the pointer first, then the window. While the detailed panel is
// up the standard one is hidden, so apply, save and register are all refused through this test.
bool CBrelmonteView::StandardPanelShown() const { return panel_ && panel_->IsAlive() && panel_->IsVisible(); }

// Reports the state by the same table and the same split as OnCommand, so a command known to one
// is known to the other.
bool CBrelmonteView::CommandState(uint32_t command, bool* enabled, int32_t* checked) {
  const Command* c = Find(command);
  if (c == nullptr) return false;
  if (!NeedsView(c->act)) return StateOnController(*dialog_, *c, enabled, checked);
  bool e = true;
  int32_t k = -1;
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  switch (c->act) {
    case Act::PanelApply:
      // The shown test comes first because it also guards the use of panel_ at the end. The item
      // is enabled only when one selected frame is ready and the panel holds changes not yet
      // applied.
      e = StandardPanelShown() && dialog_->IsSingleSelectionReady() && panel_->IsDevelopParamChanged();
      break;
    case Act::PanelSave:
    // Borrows the state of function 1, and passes null because no check mark is wanted.
    case Act::PanelRegister: e = StandardPanelShown() && dialog_->GetFunctionState(1, nullptr); break;
    case Act::Histogram: k = IsHistogramShown() ? 1 : 0; break;
    case Act::DetailedPanel: k = detailed_ ? 1 : 0; break;
    case Act::Timing: k = mode == c->a ? 1 : 0; break;
    case Act::DevelopReport:
    case Act::ThreadTest: e = mode != 0; break;
    default: break;
  }
  if (enabled) *enabled = e;
  if (checked) *checked = k;
  return true;
}

// Returns false without a dialog; the test also keeps the dialog's handle from being fetched
// through a null pointer.
bool CBrelmonteView::AskMarks(int32_t* bits, int32_t* mask) {
  return dialog_ && CDlgMark::Ask(dialog_.get(), dialog_->Handle(), bits, mask);
}

// Gives an empty string when there is no application object, the folder is not valid or it has no
// text, so a null pointer never reaches std::string.
std::string CBrelmonteView::GetInstallFolder() {
  CBrelmonteApp* app = CBrelmonteApp::Current();
  if (!app || !app->GetInstallFolder().IsValid() || !app->GetInstallFolder().GetFolderText()) return std::string();
  return app->GetInstallFolder().GetFolderText();
}

// Returns false only if the user declines. The order is fixed: stop the write at exit, delete the
// files, tell the user, then ask the main window to close.
bool CBrelmonteView::ResetSettings() {
  if (!Confirm(3)) return false;
  QonGGlobal* g = GetQonGGlobal();
  // Cleared before the files go, since the settings still in memory would otherwise be written
  // back at exit and undo the reset.
  if (g) g->writeSettingsAtExit = 0;
  DeleteSettingsFiles(g);
  // Shown before the close is requested, so the user has read why the window disappears. The close
  // is posted and not sent, which lets this command return first.
  plat::ShowMessageBox(kClosingText, "", plat::MessageIcon::Information);
  // The main window (the frame the view sits in) closes.
  if (plat::Window* top = IsAlive() ? GetTopLevel() : nullptr) top->PostMessage(plat::kWmClose);
  return true;
}

// ---- the histogram window ------------------------------------------------------------------

bool CBrelmonteView::IsHistogramShown() const { return histogram_.IsAlive() && histogram_.IsVisible(); }

// If the controller has no data to give, the window keeps what it showed before. A window that
// does not exist is skipped.
void CBrelmonteView::UpdateHistogram() {
  if (!histogram_.IsAlive()) return;
  QonZObjRef data;
  dialog_->GetHistogramData(&data);
  if (data.object != nullptr) histogram_.SetHistogramData(data);
}

// The set itself is not used; the call only signals a change, and the data is fetched afresh from
// the controller. A hidden window is left alone because ToggleHistogram refreshes it before
// showing it.
void CBrelmonteView::SetHistogramParams(const QonGDevelopParam* /*set*/) {
  if (IsHistogramShown()) UpdateHistogram();
}

void CBrelmonteView::ToggleHistogram() {
  if (!histogram_.IsAlive()) return;
  if (histogram_.IsVisible()) {
    histogram_.ShowWindow(plat::kSwHide);
    return;
  }
  // Data and position are brought up to date while the window is still hidden, so it does not
  // appear with old contents or jump after it is shown.
  UpdateHistogram();
  PlaceHistogram();
  histogram_.ShowWindow(plat::kSwShow);
}

// Chooses a default place at the first call only. Later calls keep the window where it was left
// and merely bring it back inside the work area.
void CBrelmonteView::PlaceHistogram() {
  plat::Rect r = histogram_.GetWindowRect();
  const int32_t w = r.Width(), h = r.Height();
  if (!histogramPlaced_) {
    // Set whether or not the default place is used, so the choice is made once per view and does
    // not override a place the user chose later.
    histogramPlaced_ = true;
    const QonGGlobal* g = GetQonGGlobal();
    // A stored rectangle counts only if left and top are both at least 1; an untouched one of
    // zeros therefore does not. When it counts, the window's present place is taken as it is.
    const bool saved = g != nullptr && g->environment.RectHistgramDialog.left >= 1 &&
                       g->environment.RectHistgramDialog.top >= 1;
    if (!saved && dialog_ != nullptr && dialog_->IsAlive()) {
      // The bottom right corner of the picture's side, clear of the frame's
      // menu and toolbar and of the develop panel.
      const plat::Rect side = dialog_->GetWindowRect();
      // Keeps 8 pixels clear of both edges. With side.right at 1000 and a width of 200 the window
      // spans 792 to 992.
      r = plat::Rect{side.right - w - 8, side.bottom - h - 8, side.right - 8, side.bottom - 8};
    }
  }
  const plat::Rect area = plat::GetWorkArea();
  // Holds the window inside the work area. With an area of 0 to 1920 and a width of 300, a left of
  // 1800 becomes 1620 and one of -50 becomes 0. The outer max has the last word, so a window
  // larger than the area starts at its left or top edge.
  const int32_t left = std::max(area.left, std::min(r.left, area.right - w));
  const int32_t top = std::max(area.top, std::min(r.top, area.bottom - h));
  // The window is moved only if the place really changes. The flags leave its size, its stacking
  // order and the active window as they are.
  if (left != histogram_.GetWindowRect().left || top != histogram_.GetWindowRect().top)
    histogram_.SetWindowPos(plat::WindowHandle{}, left, top, w, h,
                            plat::kSwpNoZOrder | plat::kSwpNoSize | plat::kSwpNoActivate);
}

// ---- the detailed panel -------------------------------------------------------------------

void CBrelmonteView::SetDetailedPanelShown(bool detailed) {
  // A repeated call must stop here: going on would overwrite the remembered standard width with
  // the detailed one, and the way back would be lost.
  if (detailed == detailed_) return;
  detailed_ = detailed;
  if (detailed) {
    // Remembered on the way in and put back on the way out, in the branch without panels as well.
    standardWidth_ = panelWidth_;
    standardOpenType_ = dialog_->GetMultiFileDisplayType();
  }
  if (!detail_ || !panel_) {
    // Without the two panels only the width and the way of opening follow.
    panelWidth_ = detailed ? kDetailedPanelWidth : standardWidth_;
    dialog_->SetMultiFileDisplayType(detailed ? 25 : standardOpenType_);
    LayOut();
    return;
  }
  if (detailed) {
    // The set moves from the panel being left to the one being opened before either changes its
    // visibility, so the edits made so far carry over. The other branch does the same in reverse.
    detail_->SetDevelopParam(panel_->GetDevelopParam());
    // The old panel is detached from the controller before the new one is attached, so the
    // controller does not hold both at once.
    dialog_->SetStandardPanel(nullptr);
    dialog_->SetDetailedPanel(detail_.get());
    panel_->ShowWindow(plat::kSwHide);
    // Disabled as well as hidden, so the panel cannot take input while the other one is in use.
    // The way back enables it before showing it.
    panel_->EnableWindow(false);
    detailPlace_.ShowWindow(plat::kSwShow);
    detail_->ShowWithPages(plat::kSwShow);
    panelWidth_ = kDetailedPanelWidth;
  } else {
    panel_->SetDevelopParam(detail_->GetDevelopParam());
    dialog_->SetDetailedPanel(nullptr);
    dialog_->SetStandardPanel(panel_.get());
    detail_->ShowWithPages(plat::kSwHide);
    detailPlace_.ShowWindow(plat::kSwHide);
    panel_->EnableWindow(true);
    panel_->ShowWindow(plat::kSwShow);
    panelWidth_ = standardWidth_;
  }
  dialog_->SetMultiFileDisplayType(detailed ? 25 : standardOpenType_);
  // The tool bar goes with the standard panel.
  if (frame_ != nullptr && frame_->IsAlive()) frame_->ShowToolBar(!detailed);
  // Comes last among the changes, after the width and the tool bar are settled, so that the layout
  // is done once with the final values.
  LayOut();
  // Without a frame the panel now shown is greyed and blank as the other was.
  dialog_->GreyWithoutFrame();
}

// ---- the file-information list -------------------------------------------------------------

bool CBrelmonteView::WriteFileInformationList(const std::string& folder) {
  QonZStringEx2 text;
  // The tests run left to right and stop at the first failure: no folder, a list the controller
  // could not make, or no text. Each ends in the same message below.
  bool ok = !folder.empty() && dialog_->MakeFileInfoList(&text) == 0 && text.GetString() != nullptr;
  std::string path = folder;
  // A separator is added only when missing, so "/a/b" and "/a/b/" lead to the same file.
  if (!path.empty() && path.back() != '/') path += '/';
  path += kFileListName;
  if (ok) {
    // Written to a fresh name beside its place (never an existing file or
    // link) and renamed over it only when complete.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file and replaces the X characters in place, so from here on temporary
    // holds the real name that rename and unlink need. Lying in the same folder, the file can be
    // renamed without crossing file systems.
    const int fd = ::mkstemp(temporary.data());
    ok = fd >= 0;
    if (ok) {
      const std::string data = text.GetString();
      size_t done = 0;
      // write may take only part of the data, so the loop goes on from where it stopped. An
      // interrupted call is repeated; any other error, or a write of nothing, ends the loop as a
      // failure.
      while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) done += size_t(n);
        else if (n < 0 && errno == EINTR) continue;
        else ok = false;
      }
      // close stands first so that it runs even after a failed write and the descriptor is not
      // leaked. An error it reports counts as a failed write.
      ok = ::close(fd) == 0 && ok;
      // rename replaces an earlier list in one step, so a reader sees either the old list or the
      // complete new one.
      ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
      // After a failure the partial file is removed and an earlier list stays as it was.
      if (!ok) ::unlink(temporary.c_str());
    }
  }
  if (!ok) {
    plat::ShowMessageBox(kFileListFailedText, "", plat::MessageIcon::Stop);
    return false;
  }
  // The hook is optional, and it is called only once the finished file is in place.
  if (openInEditor) openInEditor(path);
  return true;
}

// ---- develop timings -----------------------------------------------------------------------

namespace {

// The attribute lets the compiler check the arguments against the format, where -1, 2- means the
// format is the first argument and the values start at the second.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Holds 511 bytes and the terminator; vsnprintf cuts anything longer. The Japanese texts take
  // several bytes per character, which counts when a format is extended.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A zero divisor gives 0, so an empty image, a point without lines or a frequency of 0 prints as 0
// instead of stopping the program. The quotient is truncated.
int64_t Divide(int64_t a, int64_t b) { return b != 0 ? a / b : 0; }

}  // namespace

// Works from its arguments alone: one line per run first, then the statistics of all runs added
// together, by pipeline point and by parallel stage. Times are carried in microseconds and printed
// in milliseconds, microseconds or nanoseconds.
std::string CBrelmonteView::DevelopTimeReport(const std::vector<TimedDevelop>& runs, int64_t frequency) {
  std::string text = "---- 現像処理時間 ----\n";
  int64_t total = 0, lines = 0;
  TimedDevelop sum;
  for (const TimedDevelop& r : runs) {
    // Multiplied before dividing to keep the fraction. With 500000000 ticks at a frequency of
    // 1000000000 this gives 500000 microseconds, printed as 500 ms; over 2000 lines that is 250
    // microseconds a line, and at a width of 3000 it is 83 ns a pixel.
    const int64_t t = Divide(r.ticks * 1000000, frequency);
    const int64_t perLine = Divide(t, r.height);
    text += Format("現像サイズ %d x %d  現像時間:%d ms １ラインあたりの実質処理時間:%d μsec "
                   "１ピクセルあたりの実質処理時間:%d ns\n",
                   int(r.width), int(r.height), int(t / 1000), int(perLine), int(Divide(perLine * 1000, r.width)));
    total += t;
    lines += r.height;
    // A run without statistics still counts in the total time and the line count, which the final
    // stage uses below.
    if (!r.hasStatistics) continue;
    sum.hasStatistics = true;
    for (int32_t p = 0; p < 11; ++p) {
      QonEISThread::Statistics& a = sum.points[p];
      const QonEISThread::Statistics& b = r.points[p];
      a.consumerLines += b.consumerLines;
      a.consumerWaits += b.consumerWaits;
      a.consumerRetries += b.consumerRetries;
      a.consumerWaitTime += b.consumerWaitTime;
      a.producerLines += b.producerLines;
      a.producerStalls += b.producerStalls;
      a.producerRetries += b.producerRetries;
      a.producerStallTime += b.producerStallTime;
      a.producerJobTime += b.producerJobTime;
    }
    for (int32_t k = 0; k < 10; ++k) {
      QonEThread::Statistics& a = sum.stages[k];
      const QonEThread::Statistics& b = r.stages[k];
      for (int32_t part = 0; part < 2; ++part) {
        a.jobTime[part] += b.jobTime[part];
        a.startDelay[part] += b.startDelay[part];
        a.endWait[part] += b.endWait[part];
      }
      a.jobCount += b.jobCount;
      // Thread counts and split modes are not sums: the largest count of the runs is kept, and the
      // mode of the last run that has statistics.
      sum.threads[k] = std::max(sum.threads[k], r.threads[k]);
      sum.splitModes[k] = r.splitModes[k];
    }
  }
  text += "---- パイプラインマルチスレッド情報 ----\n";
  // The time before the last stage point that passed lines.
  int64_t measured = 0;
  bool first = true;
  // Without statistics the loop is skipped and only its heading is printed.
  for (int32_t p = 0; p < 11 && sum.hasStatistics; ++p) {
    const QonEISThread::Statistics& s = sum.points[p];
    // A point that passed no lines was not part of the chain. Skipping it also keeps measured at
    // the last point that was.
    if (s.producerLines == 0) continue;
    const int64_t job = s.producerJobTime;
    // The job time includes waiting on both sides, so both waits are taken off: 900 ms with 200 ms
    // of stalls and 100 ms of consumer waits leaves 600 ms. The floor of 0 covers waits that add
    // up to more than the job.
    const int64_t net = std::max<int64_t>(0, job - s.producerStallTime - s.consumerWaitTime);
    text += Format("●[%s] 処理時間:%d ms ウエイト時間を除く実質処理時間:%d ms １ラインの実質処理時間:%d μsec\n",
                   first ? "リーダー" : "画像処理", int(job / 1000), int(net / 1000),
                   int(Divide(net, s.producerLines)));
    const char* name = GetStagePointName(p);
    text += Format("\t↓(Write) %d ラインウエイト / %d ライン中 (スリープ %d 回) ウエイト時間:%d ms\n\t%s\n"
                   "\t↓(Read) %d ラインウエイト / %d ライン中 (スリープ %d 回) ウエイト時間:%d ms\n",
                   int(s.producerStalls), int(s.producerLines), int(s.producerRetries), int(s.producerStallTime / 1000),
                   name ? name : "", int(s.consumerWaits), int(s.consumerLines), int(s.consumerRetries),
                   int(s.consumerWaitTime / 1000));
    // Replaced at each active point, not added up, so only the last one counts.
    measured = job;
    first = false;
  }
  // What the last active point does not account for is given to the final stage: a total of 1000
  // ms with 700 ms measured leaves 300 ms. Without statistics measured is 0 and the whole time
  // falls here.
  const int64_t rest = std::max<int64_t>(0, total - measured);
  text += Format("●[終段処理] 処理時間:%d ms ウエイト時間を除く実質処理時間:%d ms １ラインの実質処理時間:%d μsec\n",
                 int(total / 1000), int(rest / 1000), int(Divide(rest, lines)));
  text += "---- パラレルマルチスレッド情報 ----\n";
  for (int32_t k = 0; k < 10 && sum.hasStatistics; ++k) {
    const QonEThread::Statistics& s = sum.stages[k];
    // Only stages that ran jobs on more than one thread are listed; the others have no split to
    // report.
    if (s.jobCount <= 0 || sum.threads[k] <= 1) continue;
    const auto ms = [](int64_t us) { return int(us / 1000); };
    const auto mean = [&](int64_t us) { return int(Divide(us, s.jobCount)); };
    const char* name = GetTimedStageName(k);
    const char* split = GetSplitModeName(sum.splitModes[k]);
    // Main and sub times are parts 0 and 1 of the job time. The gap is the start delay of part 1
    // and the wait is the end wait of part 0; their counterparts are summed above but not printed.
    text += Format("[%s] アルゴリズム:%s サンプル数:%d\n\tメイン処理時間:%d ms(平均:%d μsec) サブ処理時間:%d ms(平均:%d "
                   "μsec)\n\tシンクロギャップ:%d ms(平均:%d μsec) 同期待ち時間:%d ms(平均:%d μsec)\n",
                   name ? name : "", split ? split : "", int(s.jobCount), ms(s.jobTime[0]), mean(s.jobTime[0]),
                   ms(s.jobTime[1]), mean(s.jobTime[1]), ms(s.startDelay[1]), mean(s.startDelay[1]), ms(s.endWait[0]),
                   mean(s.endWait[0]));
  }
  return text;
}

// Develops the current frame repeats times with one set and shows a single report at the end. The
// first run that fails ends everything with a message, and the runs before it are not reported.
void CBrelmonteView::RunDevelopTimeReport(int32_t reduction, int32_t repeats) {
  // The record stays while the progress window pumps messages.
  BrelmonteMain::FileListHold hold(dialog_.get());
  QonGDevelopParam* panelSet = dialog_->GetPanelDevelopParam();
  BrelmonteFileData* record = dialog_->GetFileData(dialog_->GetCurrentIndex());
  if (panelSet == nullptr || record == nullptr || !record->GetKindFlag()) {
    plat::ShowMessageBox(kCannotDevelopText, "", plat::MessageIcon::Warning);
    return;
  }
  // A copy, so that the reduction set below does not reach the panel's own set.
  QonGDevelopParam set(*panelSet);
  // A reduction of 1 leaves whatever factor the panel's set already has.
  if (reduction > 1) set.reductionFactor = reduction;
  // A counter supplied from outside takes precedence; otherwise a steady clock is used, which is
  // not moved by changes of the system time. It counts nanoseconds, so the frequency below must
  // stay at 1000000000 to match.
  const std::function<int64_t()> now = counter ? counter : [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  const int64_t frequency = counter ? counterFrequency : 1000000000;
  std::vector<TimedDevelop> runs;
  plat::Window* top = IsAlive() ? GetTopLevel() : nullptr;
  for (int32_t i = 0; i < repeats; ++i) {
    const int64_t start = now();
    CBrelSProgressDlg progress;
    progress.Create(top != nullptr ? top->Handle() : plat::WindowHandle{});
    progress.SetRange(0, 100);
    // The whole image is developed: every line pulled.
    QonZObjRef image, manager;
    int16_t status = record->GetDevelopedImage(&image, &set, &manager, &progress, nullptr);
    // Gives null both for a missing object and for one of another type; the run is then treated as
    // failed even if the status is 0.
    auto* server = dynamic_cast<QonEImageServer*>(static_cast<QonZObjContents*>(image.object));
    QonZRect r;
    if (status == 0 && server != nullptr) {
      server->GetRect(&r);
      // One line buffer is reused for all lines, since only the time matters and the pixels are
      // discarded. The limits keep a negative width or a pixel size of 0 from producing a wild
      // size.
      std::vector<uint8_t> line(size_t(std::max(0, r.Width())) * size_t(std::max(1, server->GetBytesPerPixel())));
      status = server->BeginRect(&r, &progress);
      // Stops at the first line that fails and keeps its status for the test below.
      for (int32_t y = r.top; status == 0 && y < r.bottom; ++y) status = server->ReadLine(line.data());
      // Called after a failure too, so that a rectangle once begun is ended on every path.
      server->EndRect();
    }
    // The progress window goes before any message box appears, and before the time is taken.
    if (progress.IsAlive()) progress.DestroyWindow();
    if (status != 0 || server == nullptr) {
      plat::ShowMessageBox(kDevelopFailedText, "", plat::MessageIcon::Stop);
      return;
    }
    TimedDevelop run;
    run.ticks = now() - start;
    run.width = r.Width();
    run.height = r.Height();
    // Statistics are optional: if the manager is missing or of another type, the run keeps its
    // time and size only.
    if (auto* m = dynamic_cast<QonEDevelopISManager*>(static_cast<QonZObjContents*>(manager.object))) {
      run.hasStatistics = true;
      for (int32_t p = 0; p < 11; ++p) m->GetStagePointStats(p, &run.points[p]);
      for (int32_t k = 0; k < 10; ++k) {
        m->GetTimedStageStats(k, &run.stages[k]);
        run.threads[k] = m->GetThreadCount(k);
        run.splitModes[k] = m->GetSplitMode(k);
      }
    }
    runs.push_back(run);
  }
  plat::ShowMessageBox(DevelopTimeReport(runs, frequency).c_str(), "", plat::MessageIcon::Information);
}

void CBrelmonteView::RunTimedDevelop() {
  // Keeps the file list in place for as long as the method runs, since the develop below refers to
  // the current frame by its index.
  BrelmonteMain::FileListHold hold(dialog_.get());
  QonGDevelopParam* panelSet = dialog_->GetPanelDevelopParam();
  if (panelSet == nullptr) {
    plat::ShowMessageBox(kCannotDevelopText, "", plat::MessageIcon::Warning);
    return;
  }
  // Develops with a copy, so the panel's set is not the one handed to the develop call.
  QonGDevelopParam set(*panelSet);
  // The watch raises the priority in mode 1 only and puts it back.
  BrelmonteDevelopTimer watch;
  // If the watch does not start, the method ends without developing and without a message.
  if (!watch.Start("現像時間\n")) return;
  QonZObjRef image;
  const int16_t status = dialog_->GetDevelopedImage(&image, &set, dialog_->GetCurrentIndex(), 0, 0);
  if (status != 0 || image.object == nullptr) {
    // Stopped before the message box, so that a raised priority does not last while the box waits
    // for an answer.
    watch.Stop();
    plat::ShowMessageBox(kDevelopFailedText, "", plat::MessageIcon::Stop);
    return;
  }
  watch.Stop(true);
}
