// Main controller: the seven layouts (display types) with their display
// orders and first visible indexes, the geometry of the frame cells in the
// preview area, the cell layers that follow the window, the mapping between
// points, cells, list indexes and file indexes, and the layout steps.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMainTrace.h"

using Trace = BrelmonteMainTrace;

namespace {

// Converts only after testing the range, since casting an out-of-range double to an integer is
// undefined. The negated test also catches NaN, which gives INT32_MIN; 2.3 gives 3.
int32_t SaturatedCeil(double v) {
  const double c = std::ceil(v);
  if (!(c > double(INT32_MIN))) return INT32_MIN;
  if (c >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(c);
}

}  // namespace

// --- geometry ---------------------------------------------------------------------------------

int32_t BrelmonteMain::GetListGroup(int32_t type) {
  // The three grids share group 0, so they have one display order and one first visible index
  // between them. Each band layout has its own group, and the group number rises as the cells get
  // fewer; the step-down methods rely on this when they copy to groups g + 1 to 4. Callers must
  // test for -1 before indexing.
  switch (type) {
    case 25:
    case 100:
    case 1000:
      return 0;
    case 5:
      return 1;
    case 3:
      return 2;
    case 2:
      return 3;
    case 1:
      return 4;
    default:
      return -1;
  }
}

// Both formulas give 195 at width 150, so the height does not jump where they meet. Below that the
// division truncates: width 5 gives 6.
int32_t BrelmonteMain::CalcKomaHeight(int32_t width) { return width >= 150 ? width + 45 : width * 13 / 10; }

int32_t BrelmonteMain::GetKomaColumns(int32_t type) const {
  // Only -2 stands for the layout on screen. The result is at least 1 for any other value too, so
  // callers may divide by it.
  if (type == -2) type = displayType_;
  switch (type) {
    case 25:
      return 5;
    case 100:
      return 10;
    case 1000:
      return 6;
    default:
      return 1;
  }
}

double BrelmonteMain::GetKomaRows(int32_t type) const {
  // The count is fractional only for type 1000, where the last row may be cut off. With an area of
  // 1200 x 600 a cell is 200 x 245, which makes about 2.45 rows. A band layout has as many rows as
  // its type number.
  switch (type) {
    case 25:
      return 5;
    case 100:
      return 10;
    case 1000: {
      // An area narrower than six pixels has cells of no size: no rows.
      const int32_t h = CalcKomaHeight(previewRect_.Width() / 6);
      return h > 0 ? double(previewRect_.Height()) / double(h) : 0.0;
    }
    default:
      return type;
  }
}

int32_t BrelmonteMain::GetVisibleKomaCount(int32_t type) const {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 25:
    case 100:
      return type;
    case 1000: {
      // A partly visible row counts as a whole one: 2.45 rows become 3, or 18 cells. The small
      // subtraction keeps rounding noise just above a whole number from adding a row.
      const int32_t rows = SaturatedCeil(GetKomaRows(1000) - 1e-10);
      if (rows <= 0) return 0;
      // The cap is the largest multiple of 6 that fits, so the product cannot overflow and rows
      // stay complete.
      return rows > INT32_MAX / 6 ? INT32_MAX / 6 * 6 : rows * 6;
    }
    default:
      return 0;
  }
}

int32_t BrelmonteMain::GetUnitHeight() const {
  // The result is the cell height for a width of 1000. For type 1000 it follows the real cell:
  // width 200 and height 245 give 1225.
  switch (displayType_) {
    case 25:
    case 100:
      return 1111;
    case 1000: {
      const int32_t w = previewRect_.Width() / 6;
      // Guards the division below when the area is narrower than six pixels. The product is then
      // formed in 64 bits, because height times 1000 could pass the 32-bit range.
      if (w <= 0) return 1000;
      return int32_t(int64_t(CalcKomaHeight(w)) * 1000 / w);
    }
    default:
      return 1000;
  }
}

void BrelmonteMain::GetKomaRect(QonZRect* out, int32_t k) {
  Trace t("BrelmonteMain::GetKomaRect", __LINE__);
  if (out == nullptr) return;
  const QonZRect& a = previewRect_;
  const int32_t W = a.Width();
  const int32_t H = a.Height();
  // Cells are numbered from 0, row by row from the top left. The index k is not checked here, so
  // callers keep it below GetVisibleKomaCount.
  switch (displayType_) {
    case 2:
    case 3:
    case 5: {
      // Division drops the remainder, so a strip can stay unused at the bottom: height 1000 in
      // three bands gives 333 each and leaves 1 pixel.
      const int32_t h = H / displayType_;
      *out = QonZRect(a.left, a.top + k * h, a.right, a.top + (k + 1) * h);
      return;
    }
    case 25:
    case 100: {
      const int32_t n = displayType_ == 25 ? 5 : 10;
      const int32_t h = H / n;
      // In these grids the height decides and the width follows from it: an area 1100 high with
      // ten rows has cells 110 high and 100 wide. The area's own width plays no part.
      const int32_t w = h * 10 / 11;
      const int32_t row = k / n;
      const int32_t col = k % n;
      *out = QonZRect(a.left + col * w, a.top + row * h, a.left + (col + 1) * w, a.top + (row + 1) * h);
      return;
    }
    case 1000: {
      // Here the width decides and the height follows, so the last row may reach below the area.
      const int32_t w = W / 6;
      const int32_t h = CalcKomaHeight(w);
      const int32_t row = k / 6;
      const int32_t col = k % 6;
      *out = QonZRect(a.left + col * w, a.top + row * h, a.left + (col + 1) * w, a.top + (row + 1) * h);
      return;
    }
    // Type 1 has a single cell that fills the area.
    default:
      *out = a;
      return;
  }
}

void BrelmonteMain::GetUsedPreviewRect(QonZRect* out) {
  Trace t("BrelmonteMain::GetUsedPreviewRect", __LINE__);
  if (out == nullptr) return;
  const QonZRect& a = previewRect_;
  // Must use the same divisions as GetKomaRect, or the rectangle would no longer end at the edge
  // of the last cell.
  switch (displayType_) {
    case 2:
    case 3:
    case 5:
      *out = QonZRect(a.left, a.top, a.right, a.top + displayType_ * (a.Height() / displayType_));
      return;
    // Only the right side is trimmed: width 1000 gives cells of 166 and a used width of 996. The
    // bottom stays at the area's edge, because the last row may be cut off there.
    case 1000:
      *out = QonZRect(a.left, a.top, a.left + 6 * (a.Width() / 6), a.bottom);
      return;
    case 25:
    case 100: {
      const int32_t n = displayType_ == 25 ? 5 : 10;
      const int32_t h = a.Height() / n;
      *out = QonZRect(a.left, a.top, a.left + n * (h * 10 / 11), a.top + n * h);
      return;
    }
    default:
      *out = a;
      return;
  }
}

int32_t BrelmonteMain::GetKomaIndex(int32_t x, int32_t y) {
  Trace t("BrelmonteMain::GetKomaIndex", __LINE__);
  const int32_t n = GetVisibleKomaCount(displayType_);
  for (int32_t k = 0; k < n; ++k) {
    QonZRect r;
    GetKomaRect(&r, k);
    // Right and bottom edges are excluded, so a point on the line between two cells belongs to
    // just one of them. Points in the unused remainder match no cell and give -1.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return k;
  }
  return -1;
}

int32_t BrelmonteMain::GetKomaIndex(int32_t fileIndex) {
  Trace t("BrelmonteMain::GetKomaIndex()#2", __LINE__);
  // A frame outside the current window has no cell, even if the order contains it.
  const int32_t list = GetVisibleListIndex(fileIndex);
  return list < 0 ? -1 : list - GetStartListIndex(displayType_);
}

int32_t BrelmonteMain::GetListIndex(int32_t x, int32_t y) {
  Trace t("BrelmonteMain::GetListIndex", __LINE__);
  // The list index can lie past the end of the order when the last cells are empty. GetListData
  // then returns null, which GetImageIndex turns into -1.
  const int32_t k = GetKomaIndex(x, y);
  return k < 0 ? -1 : GetStartListIndex(displayType_) + k;
}

int32_t BrelmonteMain::GetImageIndex(int32_t x, int32_t y) {
  Trace t("BrelmonteMain::GetImageIndex", __LINE__);
  const BrelmonteFileData* r = GetListData(GetListIndex(x, y), displayType_);
  return r ? r->fileIndex : -1;
}

// --- orders and windows ----------------------------------------------------------------------

BrelmonteFileData* BrelmonteMain::GetListData(int32_t listIndex, int32_t type) {
  // A negative index is an ordinary "no frame" and returns without a trace line; an index past the
  // end, or a null entry, is traced below.
  if (listIndex < 0) return nullptr;
  const int32_t g = GetListGroup(type);
  // An unknown type gets size 0, so the test below fails before the group -1 can be used as an
  // array index.
  const int32_t size = g < 0 ? 0 : displayOrders_[g].GetCount();
  if (listIndex < size) {
    if (auto* r = static_cast<BrelmonteFileData*>(displayOrders_[g].GetAt(listIndex))) return r;
  }
  char line[128];
  std::snprintf(line, sizeof line, "BrelmonteMain::GetListData() : nListIndex=%d type=%d Size=%d", listIndex, type,
                size);
  QonYDebugLog::Instance().TraceText(line, "BrelmonteMain", __LINE__);
  return nullptr;
}

int32_t BrelmonteMain::SearchImageIndex(int32_t fileIndex, int32_t type) {
  Trace t("BrelmonteMain::SearchImageIndex", __LINE__);
  const int32_t g = GetListGroup(type);
  if (g < 0) return -1;
  QonZPtrArray& order = displayOrders_[g];
  // Searches the whole order of the given layout, visible or not, and returns the list position of
  // the first match. File index and list index differ as soon as the order is sorted or filtered.
  for (int32_t i = 0; i < order.GetCount(); ++i) {
    const auto* r = static_cast<const BrelmonteFileData*>(order.GetAt(i));
    if (r != nullptr && r->fileIndex == fileIndex) return i;
  }
  return -1;
}

int32_t BrelmonteMain::GetVisibleListIndex(int32_t fileIndex) {
  Trace t("BrelmonteMain::GetVisibleListIndex", __LINE__);
  const int32_t g = GetListGroup(displayType_);
  if (g < 0 || firstVisible_[g] < 0) return -1;
  QonZPtrArray& order = displayOrders_[g];
  const int32_t s = firstVisible_[g];
  // The window may reach past the end of the order: start 20 with 25 cells and 30 frames searches
  // 20 to 29.
  const int32_t end = std::min(order.GetCount(), s + GetVisibleKomaCount(displayType_));
  for (int32_t i = s; i < end; ++i) {
    const auto* r = static_cast<const BrelmonteFileData*>(order.GetAt(i));
    if (r != nullptr && r->fileIndex == fileIndex) return i;
  }
  return -1;
}

int32_t BrelmonteMain::GetStartListIndex(int32_t type) const {
  const int32_t g = GetListGroup(type);
  return g < 0 ? -1 : firstVisible_[g];
}

int32_t BrelmonteMain::GetEndListIndex(int32_t type, bool clamp) const {
  // The end is inclusive. Start 20 with 25 cells gives 44; with clamp and 30 frames it gives 29,
  // and with an empty order -1.
  int32_t end = GetStartListIndex(type) + GetVisibleKomaCount(type) - 1;
  if (clamp) end = std::min(end, GetDisplayOrderCount(type) - 1);
  return end;
}

bool BrelmonteMain::HasPlacedWindow() const {
  // A negative first visible index means that the layout's window has not been placed yet.
  const int32_t g = GetListGroup(displayType_);
  return g >= 0 && firstVisible_[g] >= 0;
}

int32_t BrelmonteMain::SetStartListIndex(int32_t index, int32_t type, bool computeOnly) {
  Trace t("BrelmonteMain::SetStartListIndex", __LINE__);
  const int32_t g = GetListGroup(type);
  if (g < 0) return 0;
  const int32_t n = GetVisibleKomaCount(type);
  const int32_t c = GetKomaColumns(type);
  const int32_t S = displayOrders_[g].GetCount();
  // The highest start still shows the last frame once it is rounded down to a row. With 103
  // frames, 25 cells and 5 columns it is 82, which becomes 80, and the window 80 to 104 contains
  // frame 102.
  int64_t highest = int64_t(S) - n + c - 1;
  if (type == 1000) {
    const double rows = GetKomaRows(1000);
    // A cut-off last row needs one more step so that its frames can be seen whole. With 100
    // frames, 18 cells and 6 columns the limit rises from 87 to 93, so the last start is 90
    // instead of 84.
    if (rows - std::floor(rows) > 0) highest += c;
  }
  if (highest < 0) highest = 0;
  int64_t i = index;
  if (i > highest) i = highest;
  if (i < 0) i = 0;
  // The start is kept on a row boundary. Rounding comes after the clamp to 0, so it cannot produce
  // a negative start.
  i -= i % c;
  const int32_t value = int32_t(i);
  // Lets a caller learn the final start before anything moves; UpdateStartListIndex needs this to
  // select the frame first.
  if (computeOnly) return value;
  const int32_t stored = firstVisible_[g];
  if (value == stored) return value;
  // The cells follow the window of the layout on screen.
  if (type == displayType_ && stored >= 0) {
    const int32_t cells = GetCellCount();
    const int32_t d = value - stored;
    // Layers are worth moving only if the old and new windows overlap; otherwise all cells are
    // dropped.
    if (std::abs(d) < cells) {
      if (d > 0) {
        // From start 20 to 25 with 25 cells, cells 0 to 4 are deleted, 5 to 24 move to 0 to 19,
        // and 20 to 24 are left empty.
        for (int32_t k = 0; k < d; ++k) DeleteKoma(k);
        // Runs upward so that each layer is moved out before its slot is overwritten. The scroll
        // back below runs downward for the same reason.
        for (int32_t k = d; k < cells; ++k) cellLayers_[size_t(k - d)] = std::move(cellLayers_[size_t(k)]);
        for (int32_t k = cells - d; k < cells; ++k) cellLayers_[size_t(k)].reset();
      } else if (d < 0) {
        const int32_t m = -d;
        for (int32_t k = cells - 1; k >= cells - m; --k) DeleteKoma(k);
        for (int32_t k = cells - m - 1; k >= 0; --k) cellLayers_[size_t(k + m)] = std::move(cellLayers_[size_t(k)]);
        for (int32_t k = 0; k < m; ++k) cellLayers_[size_t(k)].reset();
      }
    } else {
      DeleteAllKoma();
    }
  }
  // Stored last, because DeleteKoma finds the record of a cell through the old start. Setting it
  // earlier would reset the render state of the wrong frames.
  firstVisible_[g] = value;
  return value;
}

void BrelmonteMain::UpdateStartListIndex(int32_t delta) {
  Trace t("BrelmonteMain::UpdateStartListIndex", __LINE__);
  const int32_t g = GetListGroup(displayType_);
  if (g < 0 || firstVisible_[g] == -1) return;
  const int32_t size = displayOrders_[g].GetCount();
  // The delta counts frames, not rows. The sum is formed in 64 bits, so a very large delta is
  // clamped instead of overflowing.
  const int64_t target = std::clamp<int64_t>(int64_t(firstVisible_[g]) + delta, 0, size);
  const int32_t next = SetStartListIndex(int32_t(target), displayType_, true);
  if (next == firstVisible_[g]) return;
  // In the preview a zoomed frame hands its zoom on to the next one.
  bool zoomSaved = false;
  QonZScaleOffset zoom;
  QonZRect reference;
  QonZRect trimming;
  if (displayType_ == 1 && previewLayer_ != nullptr && GetZoomType() != 0 &&
      previewLayer_->FindPreviewElement() != nullptr) {
    // Taken before the selection and the window change, since the values describe the frame being
    // left; UpdateLayerMap applies them afterwards.
    zoomSaved = true;
    zoom = GetZoomTransform();
    reference = previewLayer_->GetPreviewBoundingRect();
    if (BrelmonteFileData* c = GetCurrentFileData()) c->GetOutputRect(&trimming);
  }
  if (displayType_ == 1) {
    const int32_t n = GetVisibleKomaCount(1);
    int32_t p = SearchImageIndex(current_, 1);
    // The window has one cell here, so the clamp always yields next, also when the current frame
    // is not in the order and p is -1.
    p = std::clamp(p, next, next + n - 1);
    if (const BrelmonteFileData* r = GetListData(p, 1)) SelectFileIndex(r->fileIndex, false, false, true, true);
  }
  SetStartListIndex(next, displayType_, false);
  RequestWindowLayers(false);
  if (zoomSaved && previewLayer_ != nullptr) UpdateLayerMap(zoom, reference, trimming);
  UpdateDialogControls();
  // The title names the frame the step selected.
  UpdateZoomText();
  InvalidateKoma(-1);
}

bool BrelmonteMain::CanScrollBack() const {
  // True if a whole row lies before the window. An unplaced window, with start -1, gives false.
  return GetStartListIndex(displayType_) - GetKomaColumns(displayType_) >= 0;
}

bool BrelmonteMain::CanScrollForward() const {
  return GetStartListIndex(displayType_) + GetVisibleKomaCount(displayType_) < GetDisplayOrderCount(displayType_);
}

void BrelmonteMain::GetListGeometry(int32_t out[2]) const {
  const int32_t c = GetKomaColumns(displayType_);
  out[0] = c;
  // Rounds up to whole rows: 103 frames in 5 columns make 21, and an empty list makes 0.
  out[1] = (c + GetDisplayOrderCount(displayType_) - 1) / c;
}

// --- cells ------------------------------------------------------------------------------------------

QonGLayer* BrelmonteMain::GetCellLayer(int32_t cell) const {
  return cell >= 0 && cell < GetCellCount() ? cellLayers_[size_t(cell)].get() : nullptr;
}

bool BrelmonteMain::SetCellLayer(int32_t cell, QonGLayer* layer) {
  // Takes ownership of the layer in every case: a layer for a cell that does not exist is deleted
  // here, so the caller must not use it after false.
  if (cell < 0 || cell >= GetCellCount()) {
    delete layer;
    return false;
  }
  cellLayers_[size_t(cell)].reset(layer);
  return true;
}

bool BrelmonteMain::CellLayerHasContent(int32_t cell) const {
  const QonGLayer* l = GetCellLayer(cell);
  return l != nullptr && l->GetCount() > 0;
}

int16_t BrelmonteMain::DeleteKoma(int32_t k) {
  Trace t("BrelmonteMain::DeleteKoma", __LINE__);
  if (k < 0 || k >= GetCellCount()) return -999;
  // Returns 2 for a cell that was already empty, 0 after a deletion, and -999 for a bad cell
  // number or a cell without a record. In the last case the layer is gone all the same.
  if (!cellLayers_[size_t(k)]) return 2;
  cellLayers_[size_t(k)].reset();
  BrelmonteFileData* r = GetListData(GetStartListIndex(displayType_) + k, displayType_);
  if (r == nullptr) return -999;
  // The layer no longer exists, so the record goes back to unrendered; a failed rendering stays
  // marked as failed.
  if (r->GetRenderState() != BrelmonteFileData::kRenderFailed) r->SetRenderState(BrelmonteFileData::kRenderNone);
  return 0;
}

int16_t BrelmonteMain::DeleteAllKoma() {
  Trace t("BrelmonteMain::DeleteAllKoma", __LINE__);
  int16_t result = 0;
  // One failure does not stop the loop; the remaining cells are still emptied and -1 reports it at
  // the end.
  for (int32_t k = 0; k < GetCellCount(); ++k)
    if (cellLayers_[size_t(k)] && DeleteKoma(k) == -999) result = -1;
  return result;
}

void BrelmonteMain::DeleteLayer() {
  Trace t("BrelmonteMain::DeleteLayer", __LINE__);
  // Unlike DeleteKoma, this resets the state of every record in the window, whether or not its
  // cell had a layer. Without a placed window only the layers go.
  const int32_t s = GetStartListIndex(displayType_);
  for (int32_t k = 0; k < GetCellCount(); ++k) {
    cellLayers_[size_t(k)].reset();
    if (s < 0) continue;
    BrelmonteFileData* r = GetListData(s + k, displayType_);
    if (r != nullptr && r->GetRenderState() != BrelmonteFileData::kRenderFailed)
      r->SetRenderState(BrelmonteFileData::kRenderNone);
  }
}

// --- the layout -------------------------------------------------------------------------------------

void BrelmonteMain::SetDisplayType(int32_t T, bool copyOrder, bool force) {
  Trace t("BrelmonteMain::SetDisplayType", __LINE__);
  if (T == displayType_ && !copyOrder && !force) return;
  const int32_t G0 = GetListGroup(displayType_);
  const int32_t G1 = GetListGroup(T);
  // A change between grids stays in one group and does not cancel the running work, unless force
  // is set.
  if (G0 != G1 || force) {
    RequestCancelThread(false);
    if (T == 1 && GetLayerMode() == kLayerParamPaste) SetLayerMode(GetPreviousLayerMode(), true);
  }
  if (copyOrder && T != displayType_ && G0 >= 0 && G1 >= 0 && G0 != G1) displayOrders_[G1].Copy(displayOrders_[G0]);

  // Read before the cells are cleared, because the placement below compares the old count with the
  // new one.
  const int32_t oldCount = GetCellCount();
  const int32_t n = GetVisibleKomaCount(T);
  // Must run while displayType_ still names the old layout, since the records to reset are found
  // through its window.
  DeleteLayer();
  cellLayers_.clear();
  cellLayers_.resize(size_t(n));

  const bool changed = T != displayType_;
  const int32_t oldStart = G0 >= 0 ? firstVisible_[G0] : -1;
  // Uses the new count n: this is the last index the new layout would show if it kept the old
  // start.
  const int32_t oldEnd = oldStart + n - 1;
  int32_t pos = SearchImageIndex(current_, T);
  const int32_t newStart = G1 >= 0 ? firstVisible_[G1] : -1;
  const bool hasCurrent = GetFileData(current_) != nullptr;
  bool skipped = false;

  // The new layout's remembered window already shows the current frame, so it stays where it is.
  if (hasCurrent && newStart != -1 && pos >= newStart && pos <= newStart + n - 1) {
    displayType_ = T;
  } else if (oldStart < 0 || !hasCurrent) {
    // There is no old window or no current frame to place the new window by. The type still
    // changes, but no layers are requested.
    displayType_ = T;
    skipped = true;
  } else {
    if (pos == -1) {
      // The current frame is not in the new order, so the first frame takes over the selection and
      // the window starts there.
      pos = 0;
      if (G1 >= 0 && displayOrders_[G1].GetCount() > 0) {
        if (const BrelmonteFileData* first = GetListData(0, T)) SelectFileIndex(first->fileIndex, false, false, true, true);
        SetStartListIndex(0, T, false);
      }
    }
    displayType_ = T;
    if (n < oldCount) {
      // With fewer cells the old start is kept if the current frame stays visible; otherwise the
      // frame becomes the last one shown. From 25 to 3 cells with start 10 and the frame at 17,
      // the new start is 15.
      const int32_t start = pos >= oldStart && pos <= oldEnd ? oldStart : pos - n + 1;
      SetStartListIndex(start, T, false);
    } else if (n > oldCount) {
      const int32_t S = G1 >= 0 ? displayOrders_[G1].GetCount() : 0;
      // With more cells the window moves back to avoid empty cells at the end. Start 20 with 25
      // cells and 30 frames would end at 44, which is 15 too far, so the start becomes 5. It
      // cannot move back past 0.
      int32_t over = oldEnd >= S ? oldEnd - S + 1 : 0;
      over = std::min(over, oldStart);
      SetStartListIndex(oldStart - over, T, false);
    }
  }
  if (!skipped && T == 1) UpdatePicViewArea(true);
  if (changed) SetLayerDispActive(T == 1);
  if (!skipped) RequestWindowLayers(false);
  UpdatePreviewLayers(false);
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
}

namespace {

// The band layout that fits n frames: 1 for one, 3 for three, 5 for four
// or more, else 2.
int32_t BandsFor(int32_t n) { return n == 1 ? 1 : n == 3 ? 3 : n >= 4 ? 5 : 2; }

// The layout one step down from type (fewer, larger cells) for n frames:
// the list's frames, or with marked the develop-marked ones; -1 for none.
int32_t StepDownType(int32_t type, int32_t n, bool marked) {
  // The frame count matters for type 25, and with marked also for 3 and 5, where the result is
  // capped so that the step always goes down. Two marked frames take type 5 to 2, and four take it
  // to 3.
  switch (type) {
    case 2:
      return 1;
    case 3:
      return marked ? std::min(BandsFor(n), 2) : 2;
    case 5:
      return marked ? std::min(BandsFor(n), 3) : 3;
    case 25:
      return BandsFor(n);
    case 100:
      return 25;
    default:
      return -1;
  }
}

}  // namespace

bool BrelmonteMain::StepLayoutDown() {
  Trace t("BrelmonteMain::StepLayoutDown", __LINE__);
  const int32_t next = StepDownType(displayType_, files_.GetCount(), false);
  if (next == -1 || next == displayType_) return false;
  const int32_t g = GetListGroup(displayType_);
  // All smaller layouts get the order, not just the next one, because a step from 25 can skip some
  // of them. The copy comes first, as SetDisplayType looks up the current frame in the new order.
  for (int32_t h = g + 1; h < 5; ++h) displayOrders_[h].Copy(displayOrders_[g]);
  SetDisplayType(next, false, false);
  return true;
}

bool BrelmonteMain::StepLayoutDownMarked() {
  Trace t("BrelmonteMain::StepLayoutDownMarked", __LINE__);
  const int32_t next = StepDownType(displayType_, GetMarkedItemCount(-2, 2), true);
  if (next == -1 || next == displayType_) return false;
  const int32_t g = GetListGroup(displayType_);
  // The frames that the develop-mark count counts, so that the new layout
  // fits them.
  QonZPtrArray marked;
  QonZPtrArray& order = displayOrders_[g];
  for (int32_t i = 0; i < order.GetCount(); ++i) {
    auto* r = static_cast<BrelmonteFileData*>(order.GetAt(i));
    if (r != nullptr && (r->GetUserMark() & 4) != 0) marked.Add(r);
  }
  // Leaves before the copy, so the orders of the smaller layouts are not replaced by an empty
  // list.
  if (marked.GetCount() == 0) return false;
  // The order of the layout on screen is not touched; only the smaller layouts are reduced to the
  // marked frames.
  for (int32_t h = g + 1; h < 5; ++h) displayOrders_[h].Copy(marked);
  SetDisplayType(next, false, false);
  return true;
}

bool BrelmonteMain::StepLayoutUp() {
  Trace t("BrelmonteMain::StepLayoutUp", __LINE__);
  // From 1, 2 and 3: the next band layout whose order (as it stands) holds
  // more frames than the layout before it shows, else the 5 x 5 grid.
  struct Band {
    int32_t type;
    int32_t group;
    int32_t more;
  };
  static const Band bands[] = {{2, 3, 1}, {3, 2, 2}, {5, 1, 3}};
  int32_t to = -1;
  bool copy = false;
  if (displayType_ == 1 || displayType_ == 2 || displayType_ == 3) {
    // The grids are entered without a copy and so show the order of group 0, which may hold more
    // frames than the band layout did.
    to = 25;
    for (const Band& band : bands) {
      if (band.type > displayType_ && displayOrders_[band.group].GetCount() > band.more) {
        to = band.type;
        copy = true;
        break;
      }
    }
  } else if (displayType_ == 5) {
    to = 25;
  } else if (displayType_ == 25) {
    to = 100;
  }
  if (to == -1) return false;
  SetDisplayType(to, copy, false);
  return true;
}

bool BrelmonteMain::IsValidItem(const QonYPathSpecA& path) {
  Trace t("BrelmonteMain::IsValidItem", __LINE__);
  const QonYPathSpecFileKind kind = path.GetFileKind();
  // One matching kind is enough. An empty filter accepts nothing.
  for (const QonYPathSpecFileKind& k : kindFilter_)
    if (kind.IsEqual(k)) return true;
  return false;
}

int32_t BrelmonteMain::CompareListItems(const BrelmonteFileData* a, const BrelmonteFileData* b, int32_t flags) {
  // The append generation ranks before the path, so files of a later generation stay together
  // behind earlier ones. Bit 2 leaves frames of one generation equal, and bit 1 reverses the whole
  // result, generations included.
  int32_t c = a->appendGeneration < b->appendGeneration ? -1 : a->appendGeneration > b->appendGeneration ? 1 : 0;
  if (c == 0 && (flags & 2) == 0) c = BrelmonteFileData::ComparePath(a, b);
  return (flags & 1) != 0 ? -c : c;
}
