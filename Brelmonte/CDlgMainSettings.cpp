// The main dialog's settings launcher (save format, functions, trouble
// shooting), the frame's panel commands forwarded to the standard panel,
// the rotate buttons and the three background-aid buttons; the frame
// link's part of them.
#include <memory>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/CDlgFormatSetting.h"
#include "Brelmonte/CDlgFuncSetting.h"
#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CDlgTroubleSetting.h"
#include "Brelmonte/CMainFrameDialog.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/Button.h"

void BrelmonteMain::ReleaseAllImageCaches() {
  for (int32_t i = 0; i < GetFileCount(); ++i)
    if (BrelmonteFileData* record = GetFileData(i))
      for (int32_t c = QonGFileData::kThumbnail; c <= QonGFileData::kDevelopedThumbnail; ++c)
        record->ReleaseImageCache(c);
}

bool CDlgMain::RunSettingDialog(int32_t kind, QonGEnvironment* settings) {
  std::unique_ptr<QonGEnvironment> out;
  if (kind == 1) {
    CDlgFormatSetting d(*settings, Handle());
    if (d.DoModal() == plat::kIdOk) out = d.CopySettingsOut();
  } else if (kind == 2) {
    CDlgFuncSetting d(*settings, Handle());
    if (d.DoModal() == plat::kIdOk) out = d.CopySettingsOut();
  } else if (kind == 3) {
    CDlgTroubleSetting d(*settings, Handle());
    if (d.DoModal() == plat::kIdOk) out = d.CopySettingsOut();
  }
  if (!out) return false;
  settings->Assign(*out);
  return true;
}

void CDlgMain::ShowSettingDialog(int32_t kind) {
  // Kind 4 (the key settings) has no dialog: its menu item stays greyed.
  if (kind < 1 || kind > 3) return;
  QonGGlobal* g = GetQonGGlobal();
  if (!g) return;
  QonGEnvironment copy;
  copy.Assign(g->environment);
  if (!RunSettingDialog(kind, &copy)) return;
  // The dialog may have published the picker's place meanwhile.
  g = GetQonGGlobal();
  if (!g) return;
  const bool warningsChanged = kind == 2 && (copy.HilightWarningLevel != g->environment.HilightWarningLevel ||
                                             copy.ShadowWarningLevel != g->environment.ShadowWarningLevel);
  SetGlobalEnvironment(copy);
  // The controller works from its own copy (the save dialog's format, the
  // warning levels): it takes the published settings.
  SetEnvironment(copy);
  if (warningsChanged) ReleaseAllImageCaches();
  UpdateEnvironment();
}

void CDlgMain::TogglePanelWindow(uint32_t command) {
  BrelmonteControl* p = standardPanel_;
  if (!p) return;
  switch (command) {
    case 32859: p->ToggleToneCurveWindow(); break;
    case 32948: p->ToggleToneCurveRGBWindow(); break;
    case 32945: p->ToggleHighlightWindow(); break;
    case 32949: p->ToggleExifInfoWindow(); break;
    case 32952: p->ToggleHotPixelWindow(); break;
    case 32953: p->ToggleSpareWindow1(); break;
    case 32962: p->ToggleSpareWindow2(); break;
    case 32974: p->ToggleSpareWindow3(); break;
    case 32975: p->ToggleSpareWindow4(); break;
    default: break;
  }
}

uint8_t CDlgMain::IsPanelWindowShown(uint32_t command) {
  BrelmonteControl* p = standardPanel_;
  if (!p) return 0;
  switch (command) {
    case 32859: return p->IsToneCurveWindowVisible() ? 1 : 0;
    case 32948: return p->IsToneCurveRGBWindowVisible() ? 1 : 0;
    case 32945: return p->IsHighlightWindowVisible() ? 1 : 0;
    case 32949: return p->IsExifInfoWindowVisible() ? 1 : 0;
    case 32952: return p->IsHotPixelWindowVisible() ? 1 : 0;
    case 32953: return p->IsSpareWindow1Visible() ? 1 : 0;
    case 32962: return p->IsSpareWindow2Visible() ? 1 : 0;
    case 32974: return p->IsSpareWindow3Visible() ? 1 : 0;
    case 32975: return p->IsSpareWindow4Visible() ? 1 : 0;
    default: return 0;
  }
}

void CDlgMain::OnBtRotate90() {
  QonYDebugLog::Instance().TraceText("CDlgMain::OnBtRotate90()", "DlgMain", __LINE__);
  Rotate(90);
}

void CDlgMain::OnBtRotate270() {
  QonYDebugLog::Instance().TraceText("CDlgMain::OnBtRotate270()", "DlgMain", __LINE__);
  Rotate(270);
}

void CDlgMain::OnAidButton(int32_t id) {
  if (id < kIdAidGray || id > kIdAidHist) return;
  bool checked = false;
  for (int32_t k = kIdAidGray; k <= kIdAidHist; ++k) {
    auto* b = dynamic_cast<plat::Button*>(Item(k));
    if (!b) continue;
    if (k == id) checked = b->GetCheck() == plat::kBstChecked;
    else b->SetCheck(plat::kBstUnchecked);
  }
  SetPreviewPanelMode(checked ? id - kIdAidGray + 1 : -1);
}

bool CDlgMain::OnSettingButtons(int32_t id, uint32_t code) {
  if (code != plat::kBnClicked) return false;
  if (id == kIdRotatePlus) OnBtRotate90();
  else if (id == kIdRotateMinus) OnBtRotate270();
  else if (id >= kIdAidGray && id <= kIdAidHist) OnAidButton(id);
  else return false;
  return true;
}

void BrelmonteMainFrameLink::ShowSettingDialog(int32_t which) {
  if (BrelmonteMain* m = Controller()) m->ShowSettingDialog(which);
}

void BrelmonteMainFrameLink::ToggleToolWindow(uint32_t command) {
  if (BrelmonteMain* m = Controller()) m->TogglePanelWindow(command);
}

bool BrelmonteMainFrameLink::IsToolWindowShown(uint32_t command) {
  BrelmonteMain* m = Controller();
  return m != nullptr && m->IsPanelWindowShown(command) != 0;
}
