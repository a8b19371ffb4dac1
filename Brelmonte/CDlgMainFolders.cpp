// The main dialog's folder pickers for opening a folder of images and for
// the destination of copied or moved frames, its
// batch-develop settings before a batch runs, and the display settings the
// frame asks for.
#include "Brelmonte/CDlgDevelop.h"
#include "Brelmonte/CDlgDispSetting.h"
#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CMainFrameDialog.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGLibraryFront.h"

namespace {

const QonGEnvironment& GlobalSettings() {
  static const QonGEnvironment kDefaults;
  const QonGGlobal* g = GetQonGGlobal();
  return g ? g->environment : kDefaults;
}

}  // namespace

int32_t CDlgMain::RunFolderPicker(CDlgFolderSelect& picker) { return picker.DoModal(); }
int32_t CDlgMain::RunDevelopSettings(CDlgDevelop& dialog) { return dialog.DoModal(); }

int16_t CDlgMain::ShowOpenFolderDialog(QonYPathSpecDirA* out, int32_t* depth) {
  if (!out) return -1;
  const QonGEnvironment& global = GlobalSettings();
  // Opening a folder of images: the search depth is offered.
  CDlgFolderSelect picker(true, -1, global.DclckSlct, Handle());
  const QonZRect kept = CDlgFolderSelect::KeptRect(global);
  if (kept.left > 0 && kept.top > 0) picker.SetWindowRect(kept);
  // The folder history: the picker starts at the newest folder opened.
  QonZListTemplate<QonYPathSpecDirA> history;
  if (ini_ != nullptr && ReadFolderHistory(ini_, &history) == 0) picker.SetHistory(&history);
  const int32_t result = RunFolderPicker(picker);
  // The rectangle is kept whatever the answer.
  CDlgFolderSelect::KeepRect(kept, picker.GetLastRect(), nullptr);
  if (result != plat::kIdOk) return 1;
  QonYPathSpecDirA chosen = picker.GetSelectedFolder();
  if (!chosen.IsValid()) return 1;
  *out = chosen;
  if (depth) *depth = SearchDepthOfChoice(CDlgFolderSelect::GetSearchDepth());
  return 0;
}

int16_t CDlgMain::CopyMoveMarkedFiles(bool copy, int32_t mask) {
  const QonGEnvironment& global = GlobalSettings();
  CDlgFolderSelect picker(false, -1, global.DclckSlct, plat::WindowHandle{});
  picker.SetCaption(copy ? "コピー先フォルダの選択" : "移動先フォルダの選択");
  const QonZRect kept = CDlgFolderSelect::KeptRect(global);
  if (kept.right - kept.left > 0 && kept.bottom - kept.top > 0) picker.SetWindowRect(kept);
  QonZListTemplate<QonYPathSpecDirA> history;
  if (ini_ && (copy ? ReadCopyFolderHistory(ini_, &history) : ReadMoveFolderHistory(ini_, &history)) == 0)
    picker.SetHistory(&history);
  const int32_t answer = RunFolderPicker(picker);
  CDlgFolderSelect::KeepRect(kept, picker.GetLastRect(), nullptr);
  if (answer != plat::kIdOk) return 0;
  const QonYPathSpecDirA chosen = picker.GetSelectedFolder();
  if (!chosen.IsValid()) return 0;
  return CopyMoveItems(chosen, copy, mask) == 0 ? 1 : 0;
}

bool CDlgMain::ShowDevelopSettingDialog() {
  CDlgDevelop dialog(GlobalSettings(), Handle());
  if (RunDevelopSettings(dialog) != plat::kIdOk) return false;
  const std::unique_ptr<QonGEnvironment> chosen = dialog.CopySettingsOut();
  SetGlobalEnvironment(*chosen);
  // The batch that follows develops with the settings just confirmed.
  SetEnvironment(*chosen);
  return true;
}

bool BrelmonteMainFrameLink::EditDisplaySettings(QonGEnvironment* copy) {
  if (!copy) return false;
  auto* dialog = dynamic_cast<CDlgMain*>(Controller());
  CDlgDispSetting settings(*copy, dialog ? dialog->Handle() : plat::WindowHandle{});
  if (settings.DoModal() != plat::kIdOk) return false;
  copy->Assign(settings.GetSettings());
  return true;
}

void BrelmonteMainFrameLink::DisplaySettingsChanged() {
  if (auto* dialog = dynamic_cast<CDlgMain*>(Controller())) {
    dialog->ApplyMonitorProfile();
    dialog->InvalidateKoma(-1);
  }
}
