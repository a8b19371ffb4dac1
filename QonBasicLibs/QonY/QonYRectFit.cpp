// Aspect fits of rectangles.
#include "QonBasicLibs/QonY/QonYRectFit.h"

#include <cmath>

QonZRect FitRectToAspect(const QonZRect& box, const QonZRect& aspect) {
  int64_t aw = int64_t(aspect.right) - aspect.left;
  int64_t ah = int64_t(aspect.bottom) - aspect.top;
  int64_t w = int64_t(box.right) - box.left;
  int64_t h = int64_t(box.bottom) - box.top;
  if (aw <= 0 || ah <= 0 || w <= 0 || h <= 0) return QonZRect();
  double r = double(aw) / double(ah);
  double boxRatio = double(w) / double(h);
  if (r > boxRatio) {
    int64_t fh = static_cast<int64_t>(std::trunc(double(w) / r));
    int32_t top = static_cast<int32_t>(box.top + (h - fh) / 2);
    return QonZRect(box.left, top, box.right, static_cast<int32_t>(top + fh));
  }
  if (r < boxRatio) {
    int64_t fw = static_cast<int64_t>(std::trunc(double(h) * r));
    int32_t left = static_cast<int32_t>(box.left + (w - fw) / 2);
    return QonZRect(left, box.top, static_cast<int32_t>(left + fw), box.bottom);
  }
  return box;
}

QonZRect FitRectKeepAspect(const QonZRect& aspect, const QonZRect& box) { return FitRectToAspect(box, aspect); }

QonZRect FitSizeKeepAspect(int32_t width, int32_t height, const QonZRect& box) {
  return FitRectToAspect(box, QonZRect(0, 0, width, height));
}

QonZRect FitSizeInSize(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight) {
  return FitRectToAspect(QonZRect(0, 0, boxWidth, boxHeight), QonZRect(0, 0, width, height));
}
