// The core of a picture view.
#include "display/ui/QonXPicView.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "display/ui/QonXLayerDisp.h"

namespace {

// Finds the colour, or the element, under one window pixel of a layer. GetColorAt works in two
// ways: mode 2 renders a small area around the pixel through the display's painter and reads the
// result, while the other modes choose one element and take its colour according to its object
// type. Hit tests, placements and renderings use the view transform of display; with no display
// that view is the identity and rendering answers kNothing.
constexpr int32_t kTypeBitmap = 1;
constexpr int32_t kTypeGdi = 6;
constexpr int32_t kTypeImage = 10;
constexpr int32_t kTypeText = 2;
constexpr int32_t kTypeText2 = 9;
constexpr int32_t kTypeText3 = 12;
constexpr int32_t kTypeText4 = 13;

void DeleteImage(QonZTccb* image) {
  if (!image) return;
  if (QonZTccbSection* section = image->GetSection()) section->DeleteTccb(image);
}

}  // namespace

QonXPicView::QonXPicView() {
  smoother.rateFactor = 50;
  smoother.length = 2;
  smoother.maximumLength = CursorSmoother::kRing;
}

QonZScaleOffset QonXPicView::GetViewTransform() const { return display ? display->GetView() : QonZScaleOffset(); }

// The query is a rectangle of one pixel. A count below the buffer size trims the list; a larger
// one leaves the list at the buffer's size.
std::vector<int32_t> QonXPicView::CollectHits(QonZBSBase* element, int32_t x, int32_t y, QonZLayer* layer,
                                              bool flag) {
  QonZRectList query(QonZRect(x, y, x + 1, y + 1));
  // HitTestRects gets no buffer length, so the room is derived from the layer: three elements give
  // four slots, preset to -1.
  std::vector<int32_t> indices(static_cast<size_t>(layer->GetCount()) + 1, -1);
  int32_t count = 0;
  QonZScaleOffset view = GetViewTransform();
  if (element->HitTestRects(indices.data(), &count, &query, flag, &view, nullptr) != 0 || count < 1) return {};
  if (count < static_cast<int32_t>(indices.size())) indices.resize(static_cast<size_t>(count));
  return indices;
}

// The hit test is asked of the layer's last element, and the first index it lists is the answer.
int32_t QonXPicView::PickElementAt(int32_t x, int32_t y, QonZLayer* layer, bool flag) {
  if (!layer || layer->GetCount() < 1) return -1;
  QonZBSBase* top = layer->GetElement(layer->GetCount() - 1);
  if (!top) return -1;
  const std::vector<int32_t> hits = CollectHits(top, x, y, layer, flag);
  return hits.empty() ? -1 : hits[0];
}

// The rendering keeps window coordinates in image, so x and y go to GetPixel untranslated. A
// failed rendering returns its status before any pixel is read.
int16_t QonXPicView::RenderAndRead(uint8_t colour[4], int32_t x, int32_t y, QonZLayer* layer, const QonZRect& rect,
                                   QonZTccb* image) {
  if (!display) return kNothing;
  int16_t status = RenderLayerToTccb(layer, rect, GetViewTransform(), image, display->GetPainter());
  if (status != 0) return status;
  return image->GetPixel(x, y, colour);
}

int16_t QonXPicView::GetColorAt(uint8_t colour[4], int32_t x, int32_t y, QonZLayer* layer, int32_t mode,
                                QonZTccb* scratch) {
  if (!layer || !colour) return kNothing;
  // The right and bottom edges are exclusive: x = 100 covers the columns 90 to 109.
  const QonZRect around(x - 10, y - 10, x + 10, y + 10);
  if (mode == 2) {
    QonZTccb* image = scratch;
    if (!image) {
      const uint8_t fill[4] = {255, 255, 255, 0};
      image = CreateTccbInDefaultSection(4, fill, 4, 0, nullptr);
      if (!image) return kNothing;
    }
    int16_t status = RenderAndRead(colour, x, y, layer, around, image);
    // Only the temporary image is deleted here; a scratch image stays with the caller, whatever
    // the status.
    if (image != scratch) DeleteImage(image);
    return status;
  }
  // Mode 0 takes the layer's current element even when the point lies elsewhere; mode 1 hit-tests.
  // An index of -1 ends as kNothing.
  int32_t index = mode >= 1 ? PickElementAt(x, y, layer, true) : layer->GetCurrentIndex();
  QonZBSBase* element = index >= 0 ? layer->GetElement(index) : nullptr;
  if (!element) return kNothing;
  const int32_t type = element->GetObjectType();
  switch (type) {
    case kTypeBitmap: {
      QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(element);
      QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
      if (!image) return kNothing;
      QonZScaleOffset view = GetViewTransform();
      QonZScaleOffset placement;
      element->GetPlacement(&placement, &view);
      // The placement maps bitmap pixels to the window, so its inverse finds the pixel: with scale
      // 2 and offset 10, window x 30 gives (30 - 10) / 2 = 10. Casting a non-finite result to an
      // integer would be undefined, hence the test before GetPixel.
      QonZVector2 p = placement.InverseTransformPoint(QonZVector2(x, y));
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return kNothing;
      return image->GetPixel(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), colour);
    }
    case kTypeGdi:
    case kTypeImage: {
      // The element alone, rendered around the point.
      QonZLayer alone;
      QonZBSBase* copy = element->Clone();
      // The clone belongs to this function until the insertion succeeds, so a refused clone is
      // deleted here; deleting null does nothing.
      if (!copy || alone.InsertElement(copy, -2, nullptr, nullptr, true, 0) != 0) {
        delete copy;
        return kNothing;
      }
      const uint8_t fill[4] = {255, 255, 255, 0};
      QonZTccb* image = CreateTccbInDefaultSection(4, fill, 4, 0, nullptr);
      if (!image) return kNothing;
      int16_t status = RenderAndRead(colour, x, y, &alone, around, image);
      DeleteImage(image);
      return status;
    }
    case kTypeText:
    case kTypeText2:
    case kTypeText3:
    case kTypeText4: {
      // Without a text service there is no colour to tell.
      auto* getTextColor = GetDrawingObjectServices().getTextColor;
      uint8_t text[3];
      if (!getTextColor || getTextColor(element, text) != 0) return kNothing;
      bool onElement = true;
      // In mode 0 nothing has yet tied the current element to the point, so it is looked up among
      // the hits. Off the element the text colour is still written, but with alpha 0.
      if (mode == 0) {
        const std::vector<int32_t> hits = CollectHits(element, x, y, layer, true);
        onElement = std::find(hits.begin(), hits.end(), index) != hits.end();
      }
      colour[0] = text[0];
      colour[1] = text[1];
      colour[2] = text[2];
      colour[3] = onElement ? element->GetLookUpTableHolder()->GetOpacity() : 0;
      return 0;
    }
    default:
      return kNothing;
  }
}
