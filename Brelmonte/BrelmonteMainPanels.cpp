// Main controller: the preview's reference panels (a light grey frame, a
// grey gradation bar below the picture, a band with the current frame's
// histogram) and the histogram of the current frame, recomputed only when a
// parameter group that changes it has changed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonE/engine/QonEISScan.h"
#include "QonG/QonGDevelopParam.h"
#include "display/ui/QonXLayerDisp.h"
#include "ui/DeviceContext.h"

namespace {

using Trace = BrelmonteMainTrace;

// Returned when there is no record, when it has no parameters, or while those still need their
// automatic scan.
constexpr int16_t kNoHistogram = -10001;
// Says the held result still stands. It differs from 0, which reports a result computed just now.
constexpr int16_t kHistogramValid = 1;

// Callers pass the band already cut by the clip rectangle, so a band outside the repainted part
// arrives empty and is skipped here.
void Fill(plat::DeviceContext* dc, const QonZRect& r, plat::ColorRef colour) {
  if (dc == nullptr || r.IsEmpty()) return;
  dc->FillRect(plat::Rect{r.left, r.top, r.right, r.bottom}, plat::SolidBrush(colour));
}

// The drawer takes a scan's histogram: the raw bins as its data, the
// smoothed copies with their reference levels (4 x the mean) and totals.
// 0xFFFF for an empty holder (the drawer keeps what it held).
int16_t SetHistogramData(QonDrawHistogram& drawer, const QonZObjRef& holder) {
  auto* result = dynamic_cast<QonEISScanHistResult*>(holder.object);
  if (result == nullptr) return int16_t(0xFFFF);
  auto* data = new QonDrawHistogramData();
  const int32_t n = result->channels[0].bins.GetCount();
  // The first channel sets both the pixel count and the number of bins for all three channels.
  data->pixelCount = uint32_t(result->channels[0].pixelCount);
  for (int32_t c = 0; c < 3; ++c) {
    const QonZBuffer<uint32_t>& source = result->channels[c].bins;
    // The data object belongs to no reference yet, so a failed allocation has to delete it by
    // hand.
    if (n > 0 && data->bins[c].Alloc(n, true) == nullptr) {
      delete data;
      return int16_t(0xFFFF);
    }
    // A channel with fewer bins than the first is filled up with zeros: with n = 256 and 200
    // source bins, bins 200 to 255 become 0.
    for (int32_t k = 0; k < n; ++k) *data->bins[c].At(k) = k < source.GetCount() ? *source.At(k) : 0;
  }
  // The drawer smooths its copies and takes their reference levels and totals.
  QonZObjRef ref;
  ref.SetLocked(data);
  return drawer.SetHistogramData(ref);
}

}  // namespace

// ---- panel mode and geometry ------------------------------------------------------------

void BrelmonteMain::SetPreviewPanelMode(int32_t mode) {
  Trace t("BrelmonteMain::SetPreviewPanelMode", __LINE__);
  panelMode_ = mode;
  // The mode is stored in any display type, but the layout is redone at once only in type 1.
  if (displayType_ != 1) return;
  SetPicViewArea(true);
  if (zoomType_ == 0) FitLayer(QonZRect(), false, false);
  InvalidateKoma(-1);
}

// Returns the part of the area left for the picture. With a null device context the panel is only
// measured, not drawn, and the returned rectangle is the same, so layout and painting agree. Modes
// other than 1 to 3 leave the area whole.
QonZRect BrelmonteMain::TakeOffPreviewPanel(const QonZRect& area, const QonZRect& clip, plat::DeviceContext* dc) {
  switch (panelMode_) {
    case 1:
      return DrawGreyFrame(area, clip, dc);
    case 2:
      return DrawGradationBar(area, clip, dc);
    case 3:
      return DrawHistgram(area, clip, dc);
    default:
      return area;
  }
}

QonZRect BrelmonteMain::DrawGreyFrame(const QonZRect& a, const QonZRect& clip, plat::DeviceContext* dc) {
  Trace t("BrelmonteMain::DrawGreyFrame", __LINE__);
  // The frame is a twentieth of the shorter side: an area of 600 x 400 gets 20 pixels on each edge
  // and leaves 560 x 360. Below 20 pixels the division gives 0, the strips are empty and the area
  // comes back unchanged.
  const int32_t f = std::min(a.Width(), a.Height()) / 20;
  if (dc != nullptr) {
    const plat::ColorRef grey = plat::Rgb(192, 192, 192);
    Fill(dc, QonZRect(a.left, a.top, a.right, a.top + f) & clip, grey);
    Fill(dc, QonZRect(a.left, a.top, a.left + f, a.bottom) & clip, grey);
    Fill(dc, QonZRect(a.left, a.bottom - f, a.right, a.bottom) & clip, grey);
    Fill(dc, QonZRect(a.right - f, a.top, a.right, a.bottom) & clip, grey);
  }
  return QonZRect(a.left + f, a.top + f, a.right - f, a.bottom - f);
}

QonZRect BrelmonteMain::DrawGradationBar(const QonZRect& a, const QonZRect& clip, plat::DeviceContext* dc) {
  Trace t("BrelmonteMain::DrawGradationBar", __LINE__);
  const int32_t g = a.Height() / 10;
  if (dc != nullptr && BuildGreyRamp() == 0) {
    QonXLayerDisp& display = GetSecondLayerDisp();
    // The display's view is changed just for the ramp and must be put back after drawing, or later
    // drawing through this display would use the ramp's scale and offset.
    const QonZScaleOffset saved = display.GetView();
    QonZScaleOffset p;
    // The factor is 1/256, so the ramp's 256 columns span the whole width: an area 1024 wide gives
    // a scale of 4. The offset puts the ramp's top left corner at the start of the band.
    if (p.SetIntOffset(a.Width() * 0.00390625, QonZPoint(a.left, a.bottom - g)) == 0) {
      display.LayerZoomUpdate(p);
      // Only the band: the ramp reaches below the area and is cut there.
      display.DrawLayer(dc, QonZRect(a.left, a.bottom - g, a.right, a.bottom) & clip, GetGreyRampLayer());
      display.LayerZoomUpdate(saved);
    }
  }
  // The band is taken off even if the ramp could not be built, so the picture's place does not
  // depend on that.
  return QonZRect(a.left, a.top, a.right, a.bottom - g);
}

QonZRect BrelmonteMain::DrawHistgram(const QonZRect& a, const QonZRect& clip, plat::DeviceContext* dc) {
  Trace t("BrelmonteMain::DrawHistgram", __LINE__);
  const int32_t k = a.Height() / 5;
  if (dc != nullptr) {
    Fill(dc, QonZRect(a.left, a.bottom - k, a.right, a.bottom) & clip, plat::Rgb(255, 255, 255));
    QonDrawHistogram& drawer = GetHistogramDrawer();
    if (BrelmonteFileData* record = GetCurrentFileData()) {
      QonZObjRef holder;
      if (ComputeHistogram(record, &holder, GetDevelopParam(record)) == 0) SetHistogramData(drawer, holder);
    }
    // The plot keeps a fixed width of 236 pixels and a margin of 10 inside the band; only its
    // height follows the area.
    drawer.DrawOnDC(dc, a.left + 10, a.bottom - k + 10, a.left + 246, a.bottom - 10, 3, true);
  }
  return QonZRect(a.left, a.top, a.right, a.bottom - k);
}

// ---- grey ramp and drawers -----------------------------------------------------------------

int16_t BrelmonteMain::BuildGreyRamp() {
  // The ramp is built once and kept. A failure stores nothing, so the next call tries again.
  if (greyRamp_.object != nullptr) return 0;
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (image == nullptr) return -1;
  std::vector<uint32_t> pixels(256 * 256);
  // Every row is the same opaque ramp from black to white, with the column as the grey level:
  // column 128 gives 0xFF808080.
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) pixels[y * 256 + x] = 0xFF000000u | (x << 16) | (x << 8) | x;
  if (image->CopyBlocksFrom(QonZRect(0, 0, 256, 256), QonZRect(0, 0, 256, 256), pixels.data(), 256, 256) != 0) {
    image->DeleteSelf();
    return -1;
  }
  auto* layer = new QonZLayer("grey ramp");
  if (layer->InsertElement(new QonZBSBitmap(image), -2, nullptr, nullptr, false, 0) != 0) {
    delete layer;
    return -1;
  }
  greyRamp_.SetLocked(layer);
  return 0;
}

QonZLayer* BrelmonteMain::GetGreyRampLayer() const { return dynamic_cast<QonZLayer*>(greyRamp_.object); }

QonDrawHistogram& BrelmonteMain::GetHistogramDrawer() {
  // Made on first use and then kept, so the drawer's histogram data lasts from one paint to the
  // next.
  if (!histogramDrawer_) histogramDrawer_ = std::make_shared<QonDrawHistogram>();
  return *histogramDrawer_;
}

// ---- histogram of the current frame ------------------------------------------------------

int16_t BrelmonteMain::ComputeHistogram(BrelmonteFileData* record, QonZObjRef* out, const QonGDevelopParam* params) {
  if (record == nullptr) return kNoHistogram;
  return record->GetISScanHistResult(out, params, 1);
}

// Brings the held histogram up to date for the current frame. Gives 1 if the held one still
// stands, 0 after a new computation, otherwise the failure's status.
int16_t BrelmonteMain::CalcHistogram() {
  Trace t("BrelmonteMain::CalcHistogram", __LINE__);
  BrelmonteFileData* record = GetCurrentFileData();
  QonGDevelopParam* params = record != nullptr ? GetDevelopParam(record) : nullptr;
  if (params == nullptr) return kNoHistogram;
  // A copy made for another frame does not stand for this one.
  if (histogramRecordId_ != record->RecordId) histogramParams_.SetLocked(nullptr);
  auto* cached = dynamic_cast<QonGDevelopParam*>(histogramParams_.object);
  const bool held = cached != nullptr;
  if (!held) {
    // A duplicate is needed because the record's own parameters can be edited later; comparing
    // them with themselves would never show a change.
    histogramParams_.SetLocked(params->Dup());
    histogramRecordId_ = record->RecordId;
  }
  if (params->NeedsAutoScan()) return kNoHistogram;
  if (held) {
    int32_t a[4] = {0, 0, 0, 0};
    int32_t b[4] = {0, 0, 0, 0};
    params->GetOutputRect(a);
    cached->GetOutputRect(b);
    // These groups and the output rectangle decide whether the histogram is recomputed. A new
    // parameter group that affects the histogram must be added here, or edits to it would leave
    // the old result standing.
    if (params->brightness.IsEqual(cached->brightness) && params->wb.IsEqual(cached->wb) &&
        params->cm.IsEqual(cached->cm) && params->tone.IsEqual(cached->tone) && params->sat.IsEqual(cached->sat) &&
        params->userTone.IsEqual(cached->userTone) && params->cl.IsEqual(cached->cl) &&
        params->shad.IsEqual(cached->shad) && params->dist.IsEqual(cached->dist) && params->rb.IsEqual(cached->rb) &&
        std::equal(a, a + 4, b))
      return kHistogramValid;
  }
  // A failed computation keeps the last result and leaves no copy behind,
  // so the next call tries again.
  QonZObjRef result;
  const int16_t status = ComputeHistogram(record, &result, params);
  if (status == 0) {
    // Result, parameter copy and record id are replaced together, so that the next comparison is
    // made against the parameters this result came from.
    histogramResult_ = result;
    histogramParams_.SetLocked(params->Dup());
    histogramRecordId_ = record->RecordId;
  } else {
    histogramParams_.SetLocked(nullptr);
  }
  return status;
}

void BrelmonteMain::GetHistogramData(QonZObjRef* out) {
  // The status is not passed on; the caller receives whatever result is held after the update.
  CalcHistogram();
  if (out != nullptr) out->Assign(histogramResult_);
}
