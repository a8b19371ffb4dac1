/*
 * Finds which layer element lies under a point of the view and reads the colour there. GetColorAt
 * either renders the whole layer around the point or settles on a single element, picked at the
 * point or the layer's current one. A bitmap element is read straight from its own image, while
 * two other types are cloned into a layer of their own and rendered. Each path goes through the
 * display's view transform, and those that render fail without a display.
 */
#include "display/QonXPicView.h"

#include <cmath>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "display/QonXLayerDisp.h"

namespace {

constexpr int32_t kTypeBitmap = 1;
constexpr int32_t kTypeGdi = 6;
constexpr int32_t kTypeImage = 10;

// Deletion goes through the section that holds the image; an image without a section is left
// alone.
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

int32_t QonXPicView::PickElementAt(int32_t x, int32_t y, QonZLayer* layer, bool flag) {
  if (!layer || layer->GetCount() < 1) return -1;
  QonZRectList query(QonZRect(x, y, x + 1, y + 1));
  std::vector<int32_t> indices(static_cast<size_t>(layer->GetCount()) + 1, -1);
  int32_t count = 0;
  QonZScaleOffset view = GetViewTransform();
  QonZBSBase* top = layer->GetElement(layer->GetCount() - 1);
  // The query covers the single pixel at the point. A failed test or one without hits gives -1,
  // otherwise the first index reported wins.
  if (!top || top->HitTestRects(indices.data(), &count, &query, flag, &view, nullptr) != 0 || count < 1) return -1;
  return indices[0];
}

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
  const QonZRect around(x - 10, y - 10, x + 10, y + 10);
  if (mode == 2) {
    QonZTccb* image = scratch;
    if (!image) {
      const uint8_t fill[4] = {255, 255, 255, 0};
      image = CreateTccbInDefaultSection(4, fill, 4, 0, nullptr);
      if (!image) return kNothing;
    }
    int16_t status = RenderAndRead(colour, x, y, layer, around, image);
    // A scratch image stays the caller's; one made here is deleted whatever the status.
    if (image != scratch) DeleteImage(image);
    return status;
  }
  // Mode 1, or one above 2, picks at the point; 0 or less takes the current element.
  int32_t index = mode >= 1 ? PickElementAt(x, y, layer, true) : layer->GetCurrentIndex();
  QonZBSBase* element = index >= 0 ? layer->GetElement(index) : nullptr;
  if (!element) return kNothing;
  switch (element->GetObjectType()) {
    case kTypeBitmap: {
      QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(element);
      QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
      if (!image) return kNothing;
      QonZScaleOffset view = GetViewTransform();
      QonZScaleOffset placement;
      element->GetPlacement(&placement, &view);
      QonZVector2 p = placement.InverseTransformPoint(QonZVector2(x, y));
      // A degenerate scale can make the inverse infinite or NaN, which must not reach the integer
      // casts. At scale 2 without offset, view x 30 reads bitmap column 15.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return kNothing;
      return image->GetPixel(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), colour);
    }
    case kTypeGdi:
    case kTypeImage: {
      // The element alone, rendered around the point.
      QonZLayer alone;
      // A clone is inserted because the element still belongs to its own layer; it is deleted here
      // only if insertion fails.
      QonZBSBase* copy = element->Clone();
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
    default:
      return kNothing;
  }
}
