// Main controller: operations on the selected frames (reset, copy to all,
// loading a parameter file, turning by 90 degrees), the developed
// thumbnails of all frames, and what changed settings do to the records.
//
// Every bulk operation suspends layer creation and cancels and waits for
// the worker threads first, changes the records on this thread, then
// brings the display up to date. Failures of single records are counted
// and reported once at the end.
#include <cstdio>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGPanelEdits.h"
#include "display/QonGLayer.h"
#include "platform/MessageBox.h"

namespace {

using BulkTrace = BrelmonteMainTrace;

QonGDevelopParam* Held(QonZObjRef& holder) { return static_cast<QonGDevelopParam*>(holder.object); }

void ShowCount(const char* format, int32_t count) {
  char text[512];
  std::snprintf(text, sizeof text, format, count);
  ShowErrorMessageId(text);
}

constexpr const char* kResetFailed =
    "パラメータの初期化に失敗したコマが %d 個ありました。\n対応していない RAW ファイルが含まれていないか確認してください。";
constexpr const char* kCopyFailed =
    "パラメータ設定に失敗したコマが %d 個ありました。\n異なるカメラに対してパラメータを設定する場合、設定できない項目が存在する場合があります。";

}  // namespace

// ---- reset, copy and load --------------------------------------------------------------------

int16_t BrelmonteMain::ResetParameter(bool all) {
  BulkTrace t("BrelmonteMain::ResetParameter()", __LINE__);
  const bool selectedOnly = !all && BrelmonteSelectedCount.load() >= 2;
  const bool every = all || selectedOnly;
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  int32_t failures = 0;
  const bool single = BrelmonteSelectedCount.load() == 1;
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i) {
    BrelmonteFileData* record = GetFileData(i);
    if (record == nullptr) continue;
    if (every ? (selectedOnly && record->GetSelected() != 1) : i != current_) continue;
    if (!record->IsReady()) continue;
    QonGDevelopParam* set = nullptr;
    const int16_t status = record->ResetDevelopParam(&set);
    if (status < 0) {
      ++failures;
      record->ClearImages();
      continue;
    }
    if (every && WriteDevelopParam(record) < 0) ShowParamWriteFailure(record);
    if (i == current_ && single) {
      SetDevelopParamToDialogResolveAuto(set);
      // The reset set's automatic values are the frame's scan again: asked
      // for as when the frame is entered, so that the dialog shows them
      // once found instead of a greyed 0.
      if (record->GetAutoState() == BrelmonteFileData::kAutoUnresolved) PostAutoResolveRequest(i, record->RecordId);
      ChangeDevelopParamRealTime(false);
      if (BrelmonteFileData* s = GetSingleSelectedFileData()) {
        for (int32_t c = 0; c < 3; ++c) s->ReleaseImageCache(c);
        s->ClearImages();
      }
    } else {
      record->ClearImages();
    }
  }
  layerCreationSuspended_ = 0;
  if (displayType_ == 1)
    RefreshLayer(current_, true, nullptr);
  else
    RequestCreateLayer(false);
  if (failures > 0) ShowCount(kResetFailed, failures);
  return 0;
}

int16_t BrelmonteMain::CopyCurrentParam2All() {
  BulkTrace t("BrelmonteMain::CopyCurrentParam2All()", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  QonGDevelopParam* source = current != nullptr ? GetDevelopParam(current) : nullptr;
  if (source == nullptr) return -1;
  QonZObjRef keep(source);
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  int16_t status = 0;
  int32_t failures = 0;
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i) {
    BrelmonteFileData* record = GetFileData(i);
    if (record == nullptr || i == current_) continue;
    status = record->ImportDevelopParam(source, nullptr, 0, nullptr, nullptr);
    // A parameter file that cannot be written is told as such; the frame
    // took the parameters.
    if (status == 0 || status == static_cast<int16_t>(0x9E54)) {
      status = WriteDevelopParam(record);
      if (status < 0) ShowParamWriteFailure(record);
      status = 0;
    }
    if (status == 1) status = 0;
    if (status < 0) ++failures;
    record->ClearImages();
    const int32_t list = GetVisibleListIndex(i);
    if (list >= 0) {
      layerCreationSuspended_ = 0;
      CreateDispLayer(list);
      layerCreationSuspended_ = 1;
    }
  }
  layerCreationSuspended_ = 0;
  if (displayType_ == 1)
    RefreshLayer(current_, true, nullptr);
  else
    RequestCreateLayer(false);
  if (failures > 0) ShowCount(kCopyFailed, failures);
  return status;
}

int16_t BrelmonteMain::LoadParamFromFile() {
  BulkTrace t("BrelmonteMain::LoadParamFromFile()", __LINE__);
  QonZObjRef chosen(new QonGDevelopParam());
  QonGDevelopParam* set = Held(chosen);
  if (set == nullptr) return -1;
  const int16_t status = LoadDevelopParamFile(set);
  if (status != 0) return status;
  const int32_t selected = BrelmonteSelectedCount.load();
  if (selected == 1) {
    QonZObjRef result(new QonGDevelopParam());
    bool ok = false;
    PrepareImportedParam(Held(result), set, &ok, nullptr);
    if (ok && GetCurrentFileData() != nullptr) {
      ModifyDevelopParam(current_, Held(result), 1, false);
      SetDevelopParamToDialogResolveAuto(Held(result));
      ChangeDevelopParamRealTime(false);
    } else if (!ok) {
      ShowCount(kCopyFailed, 1);
    }
  } else if (selected > 1) {
    SetWaitCursor(true);
    layerCreationSuspended_ = 1;
    RequestCancelThread(true);
    int32_t failures = 0;
    const int32_t n = GetDisplayOrderCount(displayType_);
    for (int32_t i = 0; i < n; ++i) {
      BrelmonteFileData* record = GetListData(i, displayType_);
      if (record == nullptr || record->GetSelected() != 1) continue;
      int16_t s = record->ImportDevelopParam(set, nullptr, 0, nullptr, nullptr);
      if (s == 0 || s == static_cast<int16_t>(0x9E54)) {
        if (WriteDevelopParam(record) < 0) ShowParamWriteFailure(record);
        s = 0;
      }
      if (s < 0) ++failures;
      record->ClearImages();
    }
    layerCreationSuspended_ = 0;
    RequestCreateLayer(false);
    SetWaitCursor(false);
    if (failures > 0) ShowCount(kCopyFailed, failures);
  }
  return 0;
}

// ---- orientation -----------------------------------------------------------------------------

int16_t BrelmonteMain::Rotate(int32_t angle) {
  BulkTrace t("BrelmonteMain::Rotate()", __LINE__);
  RequestCancelThread(true);
  layerCreationSuspended_ = 1;
  QonGLayerDisp& disp = GetLayerDisp();
  const bool active = disp.IsActive();
  if (active) SetLayerDispActive(false);
  const int32_t code = RotationToExifOrientation(angle, false);
  int16_t status = 0;
  const int32_t n = GetDisplayOrderCount(displayType_);
  for (int32_t i = 0; i < n; ++i) {
    BrelmonteFileData* record = GetListData(i, displayType_);
    if (record == nullptr || record->GetSelected() != 1) continue;
    status = AddUserOrientation(code, record->fileIndex);
    if (status < 0) break;
  }
  layerCreationSuspended_ = 0;
  if (active) SetLayerDispActive(true);
  if (displayType_ == 1) {
    RefreshLayer(current_, true, nullptr);
    UpdateDispLayer(false);
    InvalidateKoma(-1);
  } else {
    RequestCreateLayer(false);
  }
  UpdateZoomText();
  UpdateDialogControls();
  return status;
}

int16_t BrelmonteMain::AddUserOrientation(int32_t code, int32_t index) {
  BulkTrace t("BrelmonteMain::AddUserOrientation()", __LINE__);
  if (code == 1) return 0;
  const int32_t given = index;
  if (index == -1) index = current_;
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return -1;
  // The image point at the view's centre, to keep it there.
  const bool keepView = displayType_ == 1 && zoomType_ != 0 && previewLayer_ != nullptr && index == current_;
  QonZVector2 centre;
  QonZRect oldBounds;
  if (keepView) {
    const double cx = (double(picViewRect_.left) + picViewRect_.right) / 2.0;
    const double cy = (double(picViewRect_.top) + picViewRect_.bottom) / 2.0;
    centre = zoom_.InverseTransformPoint(QonZVector2(cx, cy));
    oldBounds = previewLayer_->GetPreviewBoundingRect();
  }
  const bool toTag = settings_.RotationType == QonGEnvironment::SAVE2TAG;
  if (toTag) UnlockFile(index);
  int16_t status = record->AddUserOrientation(code, toTag, true);
  bool told = false;
  if (status == QON_FD_ERR_ORIENTATION_WRITE) {
    told = record->NoWrite != 0;
    if (record->NoWrite)
      plat::ShowMessageBox("指定されたファイルの回転情報を書き換えることができません。\n回転情報は保存されません。", "",
                           plat::MessageIcon::Information);
    else
      ShowErrorMessageId("指定されたファイルの回転情報を書き換えることができません。\n付帯情報ファイルに回転情報を記録します。");
    status = record->AddUserOrientation(code, false, true);
  }
  if (status < 0) {
    ShowErrorMessageId("回転情報の書き換えに失敗しました。");
  } else {
    // The turn stays with the frame; a folder that takes no parameter file
    // is told (unless the message above said so already).
    if (WriteDevelopParam(record) < 0 && !told) ShowParamWriteFailure(record);
    if (given != -1 && BrelmonteSelectedCount.load() == 1) {
      if (QonGDevelopParam* set = record->GetDevelopParam()) SetDevelopParamToDialogResolveAuto(set);
    }
  }
  RefreshLayer(index, true, nullptr);
  if (keepView) {
    // The remembered point in the turned frame, measured from the old
    // bounding rectangle onto the new one's top-left corner.
    const double w = oldBounds.Width(), h = oldBounds.Height();
    const double x = centre.x - oldBounds.left, y = centre.y - oldBounds.top;
    double nx = x, ny = y;
    switch (code) {
      case 2: nx = w - x; break;
      case 3: nx = w - x; ny = h - y; break;
      case 4: ny = h - y; break;
      case 5: nx = y; ny = x; break;
      case 6: nx = h - y; ny = x; break;
      case 7: nx = h - y; ny = w - x; break;
      case 8: nx = y; ny = w - x; break;
      default: break;
    }
    const QonZRect newBounds = previewLayer_ != nullptr ? previewLayer_->GetPreviewBoundingRect() : QonZRect();
    nx += newBounds.left;
    ny += newBounds.top;
    const double z = zoom_.GetScale();
    const double cx = (double(picViewRect_.left) + picViewRect_.right) / 2.0;
    const double cy = (double(picViewRect_.top) + picViewRect_.bottom) / 2.0;
    QonZScaleOffset next;
    if (z > 0.0) next.SetXY(z, cx - nx * z, cy - ny * z);
    zoom_ = next;
    LayerZoomUpdate(&GetLayerDisp(), zoom_);
    if (displayType_ == 1 && previewLayer_ != nullptr) InvalidateKoma(-1);
  }
  return status;
}

// ---- developed thumbnails ----------------------------------------------------------------------

int16_t BrelmonteMain::DeleteThumbnail() {
  BulkTrace t("BrelmonteMain::DeleteThumbnail()", __LINE__);
  SetWaitCursor(true);
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i)
    if (BrelmonteFileData* record = GetFileData(i)) record->DeleteDevelopedThumbnail();
  layerCreationSuspended_ = 0;
  DeleteLayer();
  RequestCreateLayer(false);
  SetWaitCursor(false);
  return 0;
}

int16_t BrelmonteMain::CreateAllMvi() {
  BulkTrace t("BrelmonteMain::CreateAllMvi()", __LINE__);
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  QonZProgress* progress = CreateAllThumbnailFiles(0);
  const int32_t n = GetFileCount();
  if (progress != nullptr) progress->Begin(n);
  for (int32_t i = 0; i < n; ++i) {
    if (progress != nullptr && progress->IsCancelled()) break;
    if (progress != nullptr) progress->SetPos(i + 1, false);
    BrelmonteFileData* record = GetFileData(i);
    if (record == nullptr || !record->IsReady()) continue;
    // The record decides by its set's engine whether it may keep a
    // developed thumbnail; a set not read yet would refuse every frame
    // but the ones already shown.
    record->GetDevelopParam();
    // The frame's own develop may cancel but not take over the bar, which
    // counts frames.
    if (progress != nullptr) progress->Suspend();
    record->WriteDevelopedThumbnail(1, 0, progress);
    if (progress != nullptr) progress->Resume();
  }
  if (progress != nullptr) progress->End();
  layerCreationSuspended_ = 0;
  if (displayType_ == 1)
    InvalidateKoma(-1);
  else
    RequestCreateLayer(true);
  delete progress;
  return 0;
}

// ---- changed settings --------------------------------------------------------------------------

void BrelmonteMain::UpdateEnvironment() {
  BulkTrace t("BrelmonteMain::UpdateEnvironment()", __LINE__);
  // The changed settings are the published ones: the controller's copy
  // follows them first (else the slow-develop switch below would put the
  // value of the copy taken at start back into them).
  {
    QonGLibraryLockGuard guard;
    if (const QonGGlobal* g = guard.Get()) settings_.Assign(g->environment);
  }
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i) {
    BrelmonteFileData* record = GetFileData(i);
    if (record == nullptr) continue;
    DecideNoWrite(record);
  }
  SetSlowDevelopment(settings_.bSlowDevelopment);
  UpdateFileKindFilter();
}

void BrelmonteMain::ReleaseDisplayCaches() {
  BulkTrace t("BrelmonteMain::ReleaseDisplayCaches()", __LINE__);
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i)
    if (BrelmonteFileData* record = GetFileData(i)) record->ReleaseImageCache(2);
  ReleaseRegisterRecords();
  if (displayType_ == 1 && previewLayer_ != nullptr) RefreshLayer2(-1, true);
}

void BrelmonteMain::GetParamFileFolder(QonYPathSpecDirA* out) const {
  if (out == nullptr) return;
  *out = settings_.DefaultMvdFolder;
}

void BrelmonteMain::SetParamFileFolder(QonYPathSpecDirA folder) {
  settings_.DefaultMvdFolder = folder;
  SetGlobalEnvironment(settings_);
}
