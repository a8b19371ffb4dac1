// Main controller: the mark icons of the frames. A record's marks, its
// trimming and a failed render are shown as copies of the named icons over
// its cell, and for the current record in a separate layer of pixel units.
#include <algorithm>
#include <memory>
#include <cstring>
#include <new>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "display/QonGLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "display/ui/QonXTccbDisp.h"

namespace {

using Trace = BrelmonteMainTrace;

constexpr int16_t kNoIcon = -999;
constexpr int32_t kTrimmingIcon = 8;
constexpr int32_t kErrorIcon = 7;

// Mark bits in the order their icons are laid out, with their icon entries.
struct MarkIcon {
  int32_t bit;
  int32_t icon;
};
constexpr MarkIcon kMarkOrder[] = {{4, 0}, {1, 1}, {2, 2}, {8, 3}, {16, 4}, {32, 5}};

bool IsIconName(const char* name) {
  if (name == nullptr) return false;
  for (const char* n : BrelmonteMain::kMarkImageNames)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

}  // namespace

int16_t BrelmonteMain::AddLayer(QonZLayer* layer, QonZBSBase* icon, int32_t x, int32_t y, bool pixel) {
  Trace t("BrelmonteMain::AddLayer", __LINE__);
  if (icon == nullptr) return kNoIcon;
  if (layer == nullptr) return -1;
  QonZBSBase* copy = icon->Clone();
  if (copy == nullptr) return -1;
  QonZScaleOffset p;
  if (pixel) {
    if (p.SetIntOffset(1.0, QonZPoint(x, y)) != 0) p = QonZScaleOffset();
  } else {
    // Cell units: the cell's scale (cell height / unit height) undoes s.
    QonZRect cell;
    GetKomaRect(&cell, 0);
    const double s = cell.Width() == 0 || cell.Height() == 0 ? 1.0 : double(GetUnitHeight()) / double(cell.Height());
    if (p.SetXY(s, x * s, y * s) != 0) p = QonZScaleOffset();
  }
  QonZScaleOffset own;
  copy->GetPlacement(&own, nullptr);
  copy->SetPlacement(own.Compose(p), nullptr);
  const int16_t status = layer->InsertElement(copy, -2, nullptr, nullptr, false, 0);
  if (status != 0) delete copy;
  return status;
}

int16_t BrelmonteMain::AppendMarkLayer(QonZObjContents* object, BrelmonteFileData* record, bool pixel,
                                       bool forceError) {
  Trace t("BrelmonteMain::AppendMarkLayer", __LINE__);
  auto* layer = dynamic_cast<QonZLayer*>(object);
  if (layer == nullptr || record == nullptr) return 0;
  // Before the window side hands over its icons there is nothing to show;
  // that is no failure of the frame.
  if (GetMarkImageCount() == 0) return 0;
  if (GetMarkImageCount() != kMarkImageCount) return -1;
  // The icons are the record's as they stand now: those of an earlier call
  // (a layer kept by the record, as its error picture is) go first, or
  // they would be drawn again over themselves, each time one more.
  for (int32_t i = layer->GetCount() - 1; i >= 0; --i) {
    QonZBSBase* e = layer->GetElement(i);
    if (e != nullptr && IsIconName(e->GetName())) layer->DeleteElement(i, nullptr, nullptr);
  }
  const int32_t m = record->GetUserMark();
  int32_t x = 4;
  int16_t status = 0;
  for (const MarkIcon& k : kMarkOrder) {
    if ((m & k.bit) == 0) continue;
    status = AddLayer(layer, GetMarkImage(k.icon), x, 4, pixel);
    if (status != 0) return status;
    x += 16;
  }
  QonZRect output;
  record->GetOutputRect(&output);
  if (output.Width() > 0 && output.Height() > 0) status = AddLayer(layer, GetMarkImage(kTrimmingIcon), x, 4, pixel);
  if (forceError || record->renderState == BrelmonteFileData::kRenderFailed) {
    QonZRect cell;
    GetKomaRect(&cell, 0);
    const int32_t w = cell.Width();
    // In the bands a cell is wider than high: the icon is centred in the
    // square picture at the band's left, never over its information box
    // nor below the cell.
    const bool band = displayType_ == 2 || displayType_ == 3 || displayType_ == 5;
    const int32_t side = band ? std::min(w, cell.Height()) : w;
    status = AddLayer(layer, GetMarkImage(kErrorIcon), (side - 64) / 2, (side - 48) / 2, pixel);
  }
  return status;
}

int16_t BrelmonteMain::UpdateMark(BrelmonteFileData* record, bool skipCell) {
  Trace t("BrelmonteMain::UpdateMark", __LINE__);
  if (record == nullptr) return 0;
  int16_t status = 0;
  if (!skipCell) {
    const int32_t listIndex = GetVisibleListIndex(record->fileIndex);
    const int32_t cell = listIndex < 0 ? -1 : listIndex - GetStartListIndex(displayType_);
    if (QonGLayer* layer = cell >= 0 ? GetCellLayer(cell) : nullptr) status = AppendMarkLayer(layer, record, false, false);
  }
  if (record == GetCurrentFileData() && BrelmonteSelectedCount.load() > 1) {
    ClearMarkLayer();
  } else if (record == GetCurrentFileData()) {
    auto* fresh = new (std::nothrow) QonGLayer();
    markLayer_.SetLocked(fresh);
    if (fresh != nullptr) status = AppendMarkLayer(fresh, record, true, false);
  }
  return status;
}

void BrelmonteMain::ClearMarkLayer() {
  Trace t("BrelmonteMain::ClearMarkLayer", __LINE__);
  markLayer_.SetLocked(nullptr);
}

void BrelmonteMain::ResizeMarkLayer() {
  Trace t("BrelmonteMain::ResizeMarkLayer", __LINE__);
  const int32_t start = GetStartListIndex(displayType_);
  for (int32_t k = 0; k < GetCellCount(); ++k) {
    QonGLayer* layer = GetCellLayer(k);
    if (layer == nullptr || layer->GetCount() == 0) continue;
    if (BrelmonteFileData* r = start < 0 ? nullptr : GetListData(start + k, displayType_)) UpdateMark(r, false);
  }
}

QonGLayer* BrelmonteMain::GetPreviewMarkLayer() const { return dynamic_cast<QonGLayer*>(markLayer_.object); }

int32_t BrelmonteMain::GetMarkLayerWidth() {
  QonGLayer* layer = GetPreviewMarkLayer();
  if (layer == nullptr || BrelmonteSelectedCount.load() != 1) return 0;
  QonZRect r;
  layer->GetBoundingRect(&r, nullptr);
  // The icons are drawn from the pane's left edge at their own places,
  // which begin inside the layer: the pane reaches to their right edge, so
  // the last icon is not cut by the margin in front of the first.
  return std::max(r.Width(), r.right);
}

// ---- the status-bar icons ----------------------------------------------------------------

QonXLayerDisp& BrelmonteMain::GetSecondLayerDisp() {
  if (!secondDisp_) secondDisp_ = std::make_shared<QonXLayerDisp>(&QonXGetTccbDisp());
  return *secondDisp_;
}

void BrelmonteMain::DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r) {
  Trace t("BrelmonteMain::DrawMarkIcon", __LINE__);
  QonGLayer* layer = GetPreviewMarkLayer();
  if (layer == nullptr) return;
  QonXLayerDisp& display = GetSecondLayerDisp();
  const QonZScaleOffset saved = display.GetView();
  QonZScaleOffset p;
  if (p.SetIntOffset(1.0, QonZPoint(r.left, r.top - 2)) != 0) return;
  LayerZoomUpdate(&display, p);
  // Each icon into its own place: around and between them the pane keeps
  // the status bar's own colour, not the painter's background.
  for (int32_t i = 0; i < layer->GetCount(); ++i) {
    QonZBSBase* e = layer->GetElement(i);
    if (e == nullptr) continue;
    QonZRect placed;
    e->GetPlacedRect(&placed, &p);
    const QonZRect part = placed & r;
    if (!part.IsEmpty()) display.DrawLayer(dc, part, layer);
  }
  LayerZoomUpdate(&display, saved);
}

void BrelmonteMain::DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r) {
  Trace t("BrelmonteMain::DrawDevelopingStatusIcon", __LINE__);
  constexpr int32_t kDevelopingIcon = 6;
  QonZBSBase* icon = GetMarkImageCount() > kDevelopingIcon ? GetMarkImage(kDevelopingIcon) : nullptr;
  if (icon == nullptr) return;
  QonZBSBase* copy = icon->Clone();
  if (copy == nullptr) return;
  QonGLayer layer;
  if (layer.InsertElement(copy, -3, nullptr, nullptr, false, 0) != 0) {
    delete copy;
    return;
  }
  QonXLayerDisp& display = GetSecondLayerDisp();
  const QonZScaleOffset saved = display.GetView();
  QonZScaleOffset p;
  if (p.SetIntOffset(1.0, QonZPoint(r.left, r.top + 4)) != 0) return;
  LayerZoomUpdate(&display, p);
  QonZRect placed;
  copy->GetPlacedRect(&placed, &p);
  const QonZRect part = placed & r;
  if (!part.IsEmpty()) display.DrawLayer(dc, part, &layer);
  LayerZoomUpdate(&display, saved);
}
