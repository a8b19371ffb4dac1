// The controller's part of what the main frame asks of the main dialog.
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CMainFrameDialog.h"

// Carries out the frame's requests by calling the controller, turning plain path texts into the
// controller's path types on the way. The controller pointer is set at construction and may be
// null; a call then does nothing or answers -1, 0 or false, so the frame needs no check of its
// own. Opening a recent file or folder also depends on the frame list being free and on the text
// being accepted as a path.
int32_t BrelmonteMainFrameLink::FunctionKey(int32_t key) { return main_ ? main_->ExecuteKeyFunction(key) : -1; }

int16_t BrelmonteMainFrameLink::Function(int32_t n) { return main_ ? main_->Function(n, -1, -1, 0) : -1; }

bool BrelmonteMainFrameLink::GetFunctionState(int32_t n, uint8_t* checked) {
  // Cleared first, so the caller reads a defined 0 even when there is no controller to ask.
  if (checked) *checked = 0;
  return main_ && main_->GetFunctionState(n, checked);
}

// The recent entries: refused, as a command is, while a long run works on
// the frame list.
int16_t BrelmonteMainFrameLink::SelectNewFile(const std::string& path) {
  if (!main_ || main_->IsFileListHeld()) return -1;
  QonYPathSpecA p;
  // A text the path type rejects gives the same -1 as a missing controller or a held list.
  if (p.SetText(path.c_str()) != 0) return -1;
  return main_->SelectNewFile(p, nullptr);
}

int16_t BrelmonteMainFrameLink::SelectNewFolder(const std::string& folder) {
  if (!main_ || main_->IsFileListHeld()) return -1;
  QonYPathSpecDirA f;
  if (f.SetFolderText(folder.c_str()) != 0) return -1;
  return main_->SelectNewFolder(f, 0);
}

int32_t BrelmonteMainFrameLink::GetZoomType() { return main_ ? main_->GetZoomType() : 0; }
void BrelmonteMainFrameLink::SetZoomType(int32_t type) {
  if (main_) main_->SetZoomType(type, 0);
}
int32_t BrelmonteMainFrameLink::GetLayerMode() { return main_ ? main_->GetLayerMode() : 0; }
void BrelmonteMainFrameLink::SetLayerMode(int32_t mode) {
  if (main_) main_->SetLayerMode(mode, true);
}
int32_t BrelmonteMainFrameLink::GetDisplayType() { return main_ ? main_->GetDisplayType() : -1; }

bool BrelmonteMainFrameLink::IsBusy() {
  if (!main_) return false;
  return main_->IsRenderBusy() || main_->GetAutoThread().IsThreadWorking() ||
         main_->GetScreennailThread().IsThreadWorking();
}

bool BrelmonteMainFrameLink::IsFileListHeld() { return main_ && main_->IsFileListHeld(); }

int32_t BrelmonteMainFrameLink::GetMarkLayerWidth() { return main_ ? main_->GetMarkLayerWidth() : 0; }
void BrelmonteMainFrameLink::DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r) {
  if (main_) main_->DrawMarkIcon(dc, r);
}
void BrelmonteMainFrameLink::DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r) {
  if (main_) main_->DrawDevelopingStatusIcon(dc, r);
}
bool BrelmonteMainFrameLink::CanPrint() {
  // The index is tested first, so GetDevelopParam is not asked with a negative one.
  return main_ && main_->GetCurrentIndex() >= 0 && main_->GetDevelopParam(main_->GetCurrentIndex()) != nullptr;
}
int16_t BrelmonteMainFrameLink::Printout() { return main_ ? main_->Printout(0) : -1; }
