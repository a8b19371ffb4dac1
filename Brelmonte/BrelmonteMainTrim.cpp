// Main controller: trimming. The output rectangle of the current frame is
// chosen on the area selection layer (image coordinates of the record) by
// handle drags and by the trimming panel's edits, optionally kept at an
// aspect ratio: the image's own, a custom x:y ratio or a preset, turned by
// 90 degrees for portrait. The rectangle is stored in the record's
// parameters; the whole valid rectangle stores no trimming at all.
//
// Trimming is a fixed switch: the controller always offers it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibraryFront.h"
#include "display/QonGLayer.h"

namespace {

using TrimTrace = BrelmonteMainTrace;

// v + 0.5 truncated towards zero.
int32_t Nearest(double v) { return int32_t(std::trunc(v + 0.5)); }

// Converting a double outside the int32_t range is undefined in C++, so NaN becomes 0 and large
// values stop at the ends of the range: -2.7 gives -2 and 1e12 gives INT32_MAX.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

QonZRect AtOrigin(const QonZRect& r) { return QonZRect(0, 0, r.Width(), r.Height()); }

// An aspect is height divided by width. It is used both as a factor and as a divisor, so zero,
// negative, infinite and NaN values are refused.
bool UsableAspect(double k) { return std::isfinite(k) && k > 0.0; }

// The corner geometry of handles 0-3: which corner is dragged, the sign of
// the aspect line's slope and the drag direction away from the fixed corner.
struct Corner {
  bool dragLeft;  // the dragged corner's x is the left side (else right)
  bool dragTop;   // its y is the top side (else bottom)
  // With y growing downwards, the diagonal from top left to bottom right has the positive slope.
  int32_t slope;  // +1: y = k x + c, -1: y = -k x + c
  int32_t sx, sy;
};
// Indexed by handle number, clockwise from the top left corner. dragLeft goes with an sx of -1 and
// dragTop with an sy of -1; the flags choose the edge and the signs choose the side of the fixed
// corner, so they have to agree.
constexpr Corner kCorners[4] = {
    {true, true, +1, -1, -1}, {false, true, -1, +1, -1}, {false, false, +1, +1, +1}, {true, false, -1, -1, +1}};

}  // namespace

// ---- drag geometry -------------------------------------------------------------------------

QonZRect* BrelmonteMain::CalcTrimingRect(QonZRect* out, int32_t dx, int32_t dy, const QonZScaleOffset& display,
                                         const QonZRect& current, int32_t handle, const QonZRect& limit,
                                         bool fixedAspect, double aspect) {
  // Computes the new rectangle without touching any state. Corner handles keep the aspect if it is
  // fixed, edge handles move one side and ignore it, and the turn and aspect handles rebuild the
  // rectangle around its centre.
  if (out == nullptr) return nullptr;
  QonZRect r = current;
  const double scale = display.GetScale();
  if (std::isfinite(scale) && scale > 0.0) {
    // Brings the drag from display to image pixels: 30 pixels at scale 0.5 are 60 in the image. An
    // unusable scale leaves the distances as they are.
    dx = Trunc(dx / scale);
    dy = Trunc(dy / scale);
  }
  const bool fixed = fixedAspect && UsableAspect(aspect);
  const double k = fixed ? aspect : 1.0;
  // The smallest size is a fifth of the limit, but at least 16 pixels: a limit of 4000 x 3000
  // gives 800 x 600.
  const int32_t minW0 = std::max(16, limit.Width() / 5);
  const int32_t minH0 = std::max(16, limit.Height() / 5);

  if (handle >= 0 && handle <= 3) {
    const Corner& g = kCorners[handle];
    // (x0, y0) is the corner opposite the dragged one, which stays put. The aspect line y = s x +
    // c is laid through it.
    const int32_t x0 = g.dragLeft ? r.right : r.left;
    const int32_t y0 = g.dragTop ? r.bottom : r.top;
    const double s = k * g.slope;
    const double c = y0 - s * x0;
    int32_t minW = minW0, minH = minH0;
    if (fixed) {
      // Raises the minimum until both sides fit the aspect. With a minimum of 800 x 600 and aspect
      // 1, the width needs a height of 800 and the height only a width of 600, so the minimum
      // becomes 800 x 800.
      const int32_t w = std::abs(x0 - Trunc((y0 + double(minH0) * g.sy - c) / s));
      const int32_t h = std::abs(y0 - Trunc((x0 + double(minW0) * g.sx) * s + c));
      minW = std::max(minW, w);
      minH = std::max(minH, h);
    }
    // Added in 64 bits because the drag distance can be as large as int32_t allows and the sum
    // would overflow.
    int64_t x64 = int64_t{g.dragLeft ? r.left : r.right} + dx;
    int64_t y64 = int64_t{g.dragTop ? r.top : r.bottom} + dy;
    // At least the minimum away from the fixed corner, on the drag's side.
    x64 = g.sx < 0 ? std::min(x64, int64_t{x0} - minW) : std::max(x64, int64_t{x0} + minW);
    y64 = g.sy < 0 ? std::min(y64, int64_t{y0} - minH) : std::max(y64, int64_t{y0} + minH);
    // Inside the limit.
    int32_t x = int32_t(std::clamp(x64, int64_t{limit.left}, int64_t{limit.right}));
    // The limit is applied after the minimum size, so the limit wins where both cannot hold.
    int32_t y = int32_t(std::clamp(y64, int64_t{limit.top}, int64_t{limit.bottom}));
    if (fixed) {
      // X and X2 bracket the x values that count as lying on the aspect line for this y. With
      // aspect 0.5 and c = 0, y = 100 accepts x from 200 to 202, so whole-pixel positions near the
      // line are not corrected.
      const double X = std::floor((y - c) / s);
      const double X2 = std::ceil((y - c + 0.9) / s - 1e-10);
      const double lo = std::min(X, X2), hi = std::max(X, X2);
      if (!(x >= lo && x <= hi)) {
        // The side that is too long for the aspect gives way, so the corner moves inwards. From a
        // fixed corner at (0, 0) with aspect 0.5, a drag to (300, 100) ends at (200, 100) and one
        // to (100, 100) ends at (100, 50).
        const double lineWidth = std::fabs((y - c) / s - x0);
        if (std::abs(double(x) - x0) > lineWidth)
          x = Trunc(X);
        else
          y = Trunc(s * x + c);
      }
    }
    if (g.dragLeft)
      r.left = x;
    else
      r.right = x;
    if (g.dragTop)
      r.top = y;
    else
      r.bottom = y;
    *out = r;
    return out;
  }

  switch (handle) {
    case kTrimMove: {
      // Moved and slid back along the limit edge it hit, keeping its size;
      // a rectangle larger than the limit cannot keep it and is cut.
      const int32_t w = r.Width(), h = r.Height();
      // This test also protects the clamps below: std::clamp needs its lower bound not above its
      // upper one, which holds only while the rectangle fits the limit.
      if (w > limit.Width() || h > limit.Height()) {
        *out = QonZRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy) & limit;
        return out;
      }
      const int32_t left = int32_t(std::clamp(int64_t{r.left} + dx, int64_t{limit.left}, int64_t{limit.right} - w));
      const int32_t top = int32_t(std::clamp(int64_t{r.top} + dy, int64_t{limit.top}, int64_t{limit.bottom} - h));
      *out = QonZRect(left, top, left + w, top + h);
      return out;
    }
    // For the four edge handles the opposite side stays fixed and the minimum size holds: with the
    // bottom at 1000 and a minimum height of 600, the top stops at 400. The limit is applied after
    // the switch.
    case kTrimTop:
      r.top = std::min(r.top + dy, r.bottom - minH0);
      break;
    case kTrimRight:
      r.right = std::max(r.right + dx, r.left + minW0);
      break;
    case kTrimBottom:
      r.bottom = std::max(r.bottom + dy, r.top + minH0);
      break;
    case kTrimLeft:
      r.left = std::min(r.left + dx, r.right - minW0);
      break;
    case kTrimTurn:
    case kTrimApplyAspect: {
      const int32_t w = r.Width(), h = r.Height();
      int32_t nw = w, nh = h;
      if (handle == kTrimTurn) {
        nw = h;
        nh = w;
      } else {
        // With no usable fixed aspect there is nothing to apply, so the rectangle comes back
        // unchanged.
        if (!fixed) {
          *out = r;
          return out;
        }
        // Finds the largest size of the wanted aspect inside the present one. With aspect 0.75,
        // 400 x 400 becomes 400 x 300, and 400 x 200, where the full width would need a height of
        // 300, becomes 267 x 200.
        const int32_t h2 = Nearest(w * k);
        if (h < h2) {
          nw = Nearest(h / k);
          nh = h;
        } else {
          nw = w;
          nh = h2;
        }
      }
      // Both sides are used as divisors below, so a size that came out as zero returns the
      // rectangle unchanged.
      if (nw < 1 || nh < 1) {
        *out = r;
        return out;
      }
      const int32_t cx = int32_t((int64_t{r.left} + r.right) / 2), cy = int32_t((int64_t{r.top} + r.bottom) / 2);
      QonZRect n(cx - nw / 2, cy - nh / 2, 0, 0);
      n.right = n.left + nw;
      n.bottom = n.top + nh;
      // If the new rectangle crosses the limit, it is resized around the same centre to the
      // largest one that fits. Turning 800 x 400 at centre (500, 300) in a limit of 1000 x 600
      // asks for 400 x 800; the half height is held to 300, the half width becomes 150, and the
      // result is 300 x 600.
      if (n.left < limit.left || n.top < limit.top || n.right > limit.right || n.bottom > limit.bottom) {
        int32_t halfW = std::min(cx - limit.left, limit.right - cx);
        int32_t halfH = std::min(cy - limit.top, limit.bottom - cy);
        const int32_t halfH2 = Nearest(double(nh) / nw * halfW);
        if (halfH2 > halfH)
          halfW = Nearest(double(nw) / nh * halfH);
        else
          halfH = halfH2;
        n = QonZRect(cx - halfW, cy - halfH, cx + halfW, cy + halfH);
      }
      *out = n;
      return out;
    }
    // An unknown handle returns the rectangle as it came, without cutting it by the limit.
    default:
      *out = r;
      return out;
  }
  // The edges: cut by the limit.
  *out = r & limit;
  return out;
}

// ---- the trimming state ---------------------------------------------------------------------

double BrelmonteMain::GetTrimAspect() const {
  // The result is height divided by width, and 1.0 stands whenever the chosen source gives no
  // ratio: no single selected record, a zero x or a preset index outside the list. A ratio of 3:2
  // gives about 0.667, or 1.5 when turned.
  double aspect = 1.0;
  const TrimInfo& t = trimInfo_;
  switch (t.aspectType) {
    case 1: {
      BrelmonteFileData* single = BrelmonteSelectedCount.load() == 1 ? GetCurrentFileData() : nullptr;
      QonZRect valid;
      if (single != nullptr) single->GetMainImageValidRect(&valid, false);
      if (valid.Width() > 0) aspect = double(valid.Height()) / valid.Width();
      break;
    }
    case 2:
      if (t.ratioX != 0) aspect = double(t.ratioY) / t.ratioX;
      break;
    case 3:
      if (t.presetIndex >= 0 && size_t(t.presetIndex) < trimList_.size() && trimList_[size_t(t.presetIndex)].x != 0)
        aspect = double(trimList_[size_t(t.presetIndex)].y) / trimList_[size_t(t.presetIndex)].x;
      break;
    default:
      break;
  }
  // A zero aspect, possible when ratioY is 0, is left alone because it cannot be inverted.
  if (t.turned && aspect != 0.0) aspect = 1.0 / aspect;
  return aspect;
}

// Reads the selection layer and the record back into trimInfo_, which SetTrimInfo later compares
// with the panel's values. With keepLayerAspect the layer keeps its own aspect setting; otherwise
// it takes the one from trimInfo_.
void BrelmonteMain::UpdateTrimInfo(bool keepLayerAspect) {
  TrimTrace t("BrelmonteMain::UpdateTrimInfo", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (previewLayer_ == nullptr || area == nullptr) return;
  BrelmonteFileData* single = BrelmonteSelectedCount.load() == 1 ? GetCurrentFileData() : nullptr;
  area->SetClipRect(picViewRect_);
  area->SetDisplayTransform(zoom_);
  const double aspect = GetTrimAspect();
  if (!keepLayerAspect) area->SetFixedAspect(trimInfo_.aspectType != 0, aspect);
  // The limit and the valid rectangle are kept as sizes with their origin at zero, while x, y and
  // rect keep their image position.
  trimInfo_.limit = AtOrigin(area->GetLimit());
  QonZRect valid;
  if (single != nullptr) single->GetMainImageValidRect(&valid, false);
  trimInfo_.valid = AtOrigin(valid);
  QonGDevelopParam* set = single != nullptr ? single->GetDevelopParam() : nullptr;
  trimInfo_.fullSize = set != nullptr && set->fullSizeMode ? 1 : 0;
  QonZRect s;
  area->GetSelection(&s);
  trimInfo_.x = s.left;
  trimInfo_.y = s.top;
  trimInfo_.width = s.Width();
  trimInfo_.height = s.Height();
  trimInfo_.rect = s;
  // The match allows one pixel of rounding and is tested from both sides, because with a steep
  // aspect one pixel of width is several of height. For 21 x 103 at aspect 5 the heights differ by
  // 2, but the widths only by 1, so it matches.
  const int32_t a = std::abs(Trunc(trimInfo_.width * aspect) - trimInfo_.height);
  const int32_t b = aspect != 0.0 ? std::abs(Trunc(trimInfo_.height / aspect) - trimInfo_.width) : a;
  trimInfo_.matchesAspect = std::min(a, b) <= 1 ? 1 : 0;
}

// Takes an edited copy of trimInfo_ and finds out from the differences what was edited. An aspect
// change is handled first; then one geometry change is applied, with position before size and size
// before edges.
int16_t BrelmonteMain::SetTrimInfo(const TrimInfo& in) {
  TrimTrace t("BrelmonteMain::SetTrimInfo", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr) return kNoSelectionLayer;
  TrimInfo& cur = trimInfo_;
  // The aspect choice, kept in the settings.
  const bool xEdited = in.ratioX != cur.ratioX;
  const bool yEdited = in.ratioY != cur.ratioY;
  if (in.aspectType != cur.aspectType || xEdited || yEdited || in.presetIndex != cur.presetIndex ||
      in.turned != cur.turned) {
    int32_t x = std::clamp(in.ratioX, 1, 9999), y = std::clamp(in.ratioY, 1, 9999);
    // Keeps the ratio within 5:1 either way by adjusting the number that was not edited. Starting
    // from 16:2, an edited x keeps 16 and raises y to (16 + 4) / 5 = 4; otherwise y stays 2 and x
    // drops to 10.
    if (x > 5 * y) {
      if (xEdited)
        y = (x + 4) / 5;
      else
        x = 5 * y;
    } else if (y > 5 * x) {
      if (xEdited)
        y = 5 * x;
      else
        x = (y + 4) / 5;
    }
    // These fields have to be written before GetTrimAspect is called below, since it reads them
    // from trimInfo_.
    cur.aspectType = in.aspectType;
    cur.ratioX = x;
    cur.ratioY = y;
    cur.presetIndex = in.presetIndex;
    cur.turned = in.turned ? 1 : 0;
    settings_.TrimTypeIndex = cur.aspectType;
    settings_.TrimStockIndex = cur.presetIndex;
    settings_.TrimRateX = x;
    settings_.TrimRateY = y;
    settings_.TrimRotate = cur.turned != 0;
    trimDefault_.x = x;
    trimDefault_.y = y;
    SetGlobalEnvironment(settings_);
  }
  const bool fixed = cur.aspectType != 0;
  const double aspect = GetTrimAspect();
  int16_t status = 0;
  if (in.x != cur.x || in.y != cur.y) {
    status = UpdateTrimAreaRect(in.x - cur.x, in.y - cur.y, kTrimMove, fixed, aspect);
  } else if (in.width != cur.width || in.height != cur.height) {
    int32_t w = in.width, h = in.height;
    if (fixed && UsableAspect(aspect)) {
      // With a fixed aspect the edited side leads and the other follows: at aspect 0.75 a new
      // width of 800 gives a height of 600. If both were edited, the width leads.
      if (in.width != cur.width)
        h = Trunc(w * aspect);
      else
        w = Trunc(h / aspect);
    }
    const QonZRect& limit = area->GetLimit();
    w = std::clamp(w, 1, std::max(1, limit.Width()));
    h = std::clamp(h, 1, std::max(1, limit.Height()));
    QonZRect r(cur.x, cur.y, cur.x + w, cur.y + h);
    // A rectangle that grew past the right or bottom limit is pushed back before it is cut, so it
    // keeps its size: x 700 with width 500 in a limit ending at 1000 becomes 500 to 1000.
    if (r.right > limit.right) r = QonZRect(limit.right - w, r.top, limit.right, r.bottom);
    if (r.bottom > limit.bottom) r = QonZRect(r.left, limit.bottom - h, r.right, limit.bottom);
    r = r & limit;
    area->SetSelection(r);
    status = SetTrimingRect(&r);
  } else if (in.rect != cur.rect) {
    // One edge is moved per call, tried in the order left, top, right, bottom. The edge handles
    // read only the distance along their own axis.
    if (in.rect.left != cur.rect.left || in.rect.top != cur.rect.top) {
      const bool left = in.rect.left != cur.rect.left;
      status = UpdateTrimAreaRect(in.rect.left - cur.rect.left, in.rect.top - cur.rect.top,
                                  left ? kTrimLeft : kTrimTop, fixed, aspect);
    } else {
      const bool right = in.rect.right != cur.rect.right;
      status = UpdateTrimAreaRect(in.rect.right - cur.rect.right, in.rect.bottom - cur.rect.bottom,
                                  right ? kTrimRight : kTrimBottom, fixed, aspect);
    }
  }
  if (status == 0) {
    // Reading the layer back makes trimInfo_ hold the rectangle really reached after minimum and
    // limit, so the next edit is compared with that.
    UpdateTrimInfo(false);
    InvalidateKoma(-1);
    UpdateDialogControls();
  }
  return status;
}

int16_t BrelmonteMain::UpdateTrimAreaRect(int32_t dx, int32_t dy, int32_t handle, bool fixedAspect, double aspect) {
  TrimTrace t("BrelmonteMain::UpdateTrimAreaRect", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr) return kNoSelectionLayer;
  QonZRect s, r;
  area->GetSelection(&s);
  // The default display transform is passed because these distances are already in image pixels,
  // unlike those of a mouse drag.
  CalcTrimingRect(&r, dx, dy, QonZScaleOffset(), s, handle, area->GetLimit(), fixedAspect, aspect);
  area->SetSelection(r);
  return SetTrimingRect(&r);
}

// Stores the rectangle in the current record. A null pointer or the whole valid rectangle is
// passed on as an empty one, which stands for no trimming. A negative fullSize leaves that mode
// alone.
int16_t BrelmonteMain::SetTrimingRect(const QonZRect* rect, int32_t fullSize) {
  TrimTrace t("BrelmonteMain::SetTrimingRect", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  if (current == nullptr) return -1;
  QonZRect valid;
  current->GetMainImageValidRect(&valid, false);
  QonZRect wanted;
  if (rect != nullptr && *rect != valid) wanted = *rect;
  QonZRect before;
  current->GetOutputRect(&before);
  const int16_t status = current->ResetOutputRect(wanted);
  // The mode changes only after the rectangle was accepted, and only if it differs from the one in
  // trimInfo_.
  if (status == 0 && fullSize >= 0 && (fullSize != 0) != (trimInfo_.fullSize != 0)) {
    trimInfo_.fullSize = fullSize != 0 ? 1 : 0;
    if (QonGDevelopParam* set = current->GetDevelopParam()) {
      // The change is made on a duplicate that is then handed to the record, so the parameter set
      // in use is not altered in place.
      QonZObjRef holder(set->Dup());
      if (auto* copy = static_cast<QonGDevelopParam*>(holder.object)) {
        copy->SetFullSizeMode(fullSize != 0);
        current->SetDevelopParam(copy);
      }
    }
  }
  QonZRect after;
  current->GetOutputRect(&after);
  // The mark depends on whether there is any trimming, so a change from one rectangle to another
  // does not redraw it.
  if (before.IsEmpty() != after.IsEmpty()) UpdateMark(current, false);
  if (status == 0 && displayType_ == 1) UpdateDispLayer(true);
  return status;
}

// Returns the number of the handle under the point, or -1. It answers only in layer mode 12 with
// display type 1, and free drawing takes precedence over the handles.
int32_t BrelmonteMain::GetTrimHandleIndex(int32_t x, int32_t y) {
  TrimTrace t("BrelmonteMain::GetTrimHandleIndex", __LINE__);
  if (layerMode_ != 12 || displayType_ != 1) return -1;
  if (freeDraw_) return kTrimFreeDraw;
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr) return -1;
  QonZRectList handles;
  if (area->HitHandles(nullptr, &handles, 6) != 0) return -1;
  for (int32_t i = 0, n = handles.GetCount(); i < n; ++i) {
    const QonZRect h = handles.GetAt(i);
    // Empty rectangles are skipped but still counted, because the position in the list is the
    // handle number.
    if (h.IsEmpty()) continue;
    if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) return i;
  }
  return -1;
}

// ---- mode and commands -----------------------------------------------------------------------

int16_t BrelmonteMain::ToggleTrimmingMode(int32_t argument) {
  // Enters or leaves layer mode 12. It needs one selected, ready record in display type 1;
  // otherwise it returns 0 with nothing changed.
  TrimTrace t("BrelmonteMain::ToggleTrimmingMode", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  if (!trimAvailable_ || displayType_ != 1 || previewLayer_ == nullptr || BrelmonteSelectedCount.load() != 1 ||
      current == nullptr || !current->IsReady())
    return 0;
  if (layerMode_ != 12) {
    // The choice of aspect as the settings keep it.
    trimInfo_.aspectType = settings_.TrimTypeIndex;
    trimInfo_.presetIndex = settings_.TrimStockIndex;
    trimInfo_.ratioX = trimDefault_.x;
    trimInfo_.ratioY = trimDefault_.y;
    trimInfo_.turned = settings_.TrimRotate ? 1 : 0;
    const uint8_t dimmed[4] = {128, 128, 128, 192};
    std::copy(dimmed, dimmed + 4, previewBackColour_);
    previewLayer_->SetMaskColor(previewBackColour_);
    SetLayerMode(kLayerTrimming, false);
    // Comes after the trimInfo_ fields are filled, since it hands their aspect to the selection
    // layer, and before the mask area is set from the selection.
    UpdateTrimInfo(false);
    SetTrimingArea4ColorBlend(false);
  } else {
    // Argument 5 can only enter trimming; when trimming is already on, it leaves the mode as it
    // is.
    if (argument == 5) return 0;
    const uint8_t plain[4] = {128, 128, 128, 255};
    std::copy(plain, plain + 4, previewBackColour_);
    previewLayer_->SetMaskColor(previewBackColour_);
    SetLayerMode(previousLayerMode_, true);
    freeDraw_ = 0;
    SetTrimingArea4ColorBlend(true);
  }
  if (trimFitOnToggle_ && zoomType_ == 0)
    FitLayer(QonZRect(), false, true);
  else
    InvalidateKoma(-1);
  return 0;
}

// Limits the preview's mask to the selection. With off set, or without a selection layer, the mask
// area is removed.
int16_t BrelmonteMain::SetTrimingArea4ColorBlend(bool off) {
  TrimTrace t("BrelmonteMain::SetTrimingArea4ColorBlend", __LINE__);
  if (previewLayer_ == nullptr) return -1;
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area != nullptr && !off) {
    QonZRect s;
    area->GetSelection(&s);
    return previewLayer_->SetMaskArea(&s);
  }
  return previewLayer_->SetMaskArea(nullptr);
}

int16_t BrelmonteMain::ResetTrimming() {
  TrimTrace t("BrelmonteMain::ResetTrimming", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  if (current == nullptr) return -1;
  QonZRect valid;
  current->GetMainImageValidRect(&valid, false);
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetSelection(valid);
  // The selection is set first so that trimInfo_ picks up the full rectangle; true keeps the
  // layer's aspect setting. SetTrimingRect then recognises the valid rectangle and stores no
  // trimming.
  UpdateTrimInfo(true);
  const int16_t status = SetTrimingRect(&valid);
  InvalidateKoma(-1);
  UpdateDialogControls();
  return status;
}

int16_t BrelmonteMain::ZoomToTrimming() {
  TrimTrace t("BrelmonteMain::ZoomToTrimming", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr || previewLayer_ == nullptr) return kNoSelectionLayer;
  QonZRect s;
  area->GetSelection(&s);
  // Zoom type 0 is kept only while the selection covers the whole limit.
  if (zoomType_ == 0 && s != area->GetLimit()) zoomType_ = 6;
  // The trimming rectangle in preview-layer coordinates.
  const QonZRect r = area->GetTransform().TransformRect(s);
  const int16_t status = FitLayer(r, false, false);
  InvalidateKoma(-1);
  UpdateDialogControls();
  UpdateZoomText();
  return status;
}

// Applies the aspect held by the layer, not a newly computed one, to the selection with no drag
// distance. The result is stored even if the rectangle did not change.
int16_t BrelmonteMain::ApplyTrimAspect() {
  TrimTrace t("BrelmonteMain::ApplyTrimAspect", __LINE__);
  BrelmonteAreaSelect* area = GetAreaSelectLayer();
  if (area == nullptr) return kNoSelectionLayer;
  QonZRect s, r;
  area->GetSelection(&s);
  CalcTrimingRect(&r, 0, 0, QonZScaleOffset(), s, kTrimApplyAspect, area->GetLimit(), area->IsFixedAspect(),
                  area->GetAspect());
  area->SetSelection(r);
  UpdateTrimInfo(true);
  UpdateDialogControls();
  return SetTrimingRect(&r);
}

// Argument 0 switches the mode over, 6 turns it on and 7 turns it off; other values change
// nothing. If the mode is already as asked, it returns 0 before touching the rectangle.
int16_t BrelmonteMain::SetTrimFullSizeMode(int32_t argument) {
  TrimTrace t("BrelmonteMain::SetTrimFullSizeMode", __LINE__);
  BrelmonteFileData* current = GetCurrentFileData();
  if (current == nullptr) return -1;
  QonGDevelopParam* set = current->GetDevelopParam();
  const bool was = set != nullptr && set->fullSizeMode;
  bool now = was;
  if (argument == 0) now = !was;
  if (argument == 6) now = true;
  if (argument == 7) now = false;
  if (now == was) return 0;
  QonZRect image, valid;
  current->GetMainImageRect(&image, false);
  current->GetMainImageValidRect(&valid, false);
  // Full size allows the whole image, otherwise only its part inside the valid rectangle. The
  // selection is set to the same area, so an earlier trimming is replaced.
  const QonZRect r = now ? image : (image & valid);
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) {
    area->SetLimit(r);
    area->SetSelection(r);
  }
  // Has to run before SetTrimingRect: it reloads the old mode from the record, and SetTrimingRect
  // needs that to notice the change.
  UpdateTrimInfo(true);
  const int16_t status = SetTrimingRect(&r, now ? 1 : 0);
  RefreshLayer2(-1, true);
  UpdateDialogControls();
  return status;
}

void BrelmonteMain::ToggleTrimGrid() {
  TrimTrace t("BrelmonteMain::ToggleTrimGrid", __LINE__);
  trimGrid_ = trimGrid_ ? 0 : 1;
  // The choice is remembered in every display type, but the layer is told to draw the grid only in
  // type 1.
  if (BrelmonteAreaSelect* area = GetAreaSelectLayer()) area->SetGrid(trimGrid_ != 0 && displayType_ == 1);
  InvalidateKoma(-1);
}

int16_t BrelmonteMain::InitTrimingSelected() {
  TrimTrace t("BrelmonteMain::InitTrimingSelected", __LINE__);
  if (!GetFunctionState(80, nullptr)) return -1;
  // Layer creation stays suspended while the records change. The flag must be cleared again before
  // RequestCreateLayer, so a new early return in between would leave it set.
  layerCreationSuspended_ = 1;
  RequestCancelThread(true);
  int16_t status = 0;
  const bool single = BrelmonteSelectedCount.load() == 1;
  for (int32_t i = 0, n = GetFileCount(); i < n; ++i) {
    BrelmonteFileData* record = GetFileData(i);
    if (record == nullptr || record->GetSelected() != 1) continue;
    if (single && i == current_) {
      // The current frame through the dispatcher's reset (8 passes its
      // re-entry guard: this runs inside function 80).
      status = Function(74, -1, -1, 8);
    } else {
      record->ResetOutputRect(QonZRect());
    }
    // Records outside the shown list are reset too, but only those in it have their mark redrawn.
    if (GetVisibleListIndex(i) >= 0) UpdateMark(record, false);
  }
  layerCreationSuspended_ = 0;
  RequestCreateLayer(false);
  InvalidateKoma(-1);
  return status;
}
