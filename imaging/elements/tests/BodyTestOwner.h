// A small element that owns bodies in tests: a package of a given count
// whose filter sets every pixel's red byte to 0x11, a mirror that sets the
// green byte to 0x22, and a stand-in for the rotated rendering that copies
// the source (and sets the blue byte of (0, 0) to the mode), counting calls.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "imaging/elements/QonFImageElement.h"

class BodyTestOwner : public QonFImageElement {
public:
  int32_t GetPackageCount() const override { return packageCount; }
  int16_t ApplyFilters(QonZTccb* image) override {
    ++filters;
    return failFilters ? int16_t{-1} : SetByte(image, 2, 0x11);
  }
  int16_t ApplyMirror(QonZTccb* image) override {
    ++mirrors;
    return SetByte(image, 1, 0x22);
  }
  int16_t RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode) override {
    ++renders;
    QonZRect r;
    source->GetRect(&r);
    int16_t s = destination->CopyRectFrom(source, r, false);
    uint32_t p = 0;
    if (s == 0) s = destination->GetPixel(r.left, r.top, &p);
    p = (p & 0xFFFFFF00u) | static_cast<uint32_t>(mode & 0xFF);
    if (s == 0) s = destination->SetPixel(r.left, r.top, &p);
    return s;
  }
  void GetRotatedRect(QonZRect* out, const QonZRect& rect) const override {
    *out = QonZRect(rect.top, rect.left, rect.bottom, rect.right);
  }

  static int16_t SetByte(QonZTccb* image, int byte, uint8_t value) {
    QonZRect r;
    image->GetRect(&r);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        uint32_t p = 0;
        if (image->GetPixel(x, y, &p) != 0) return -1;
        p = (p & ~(0xFFu << (8 * byte))) | (uint32_t{value} << (8 * byte));
        if (image->SetPixel(x, y, &p) != 0) return -1;
      }
    return 0;
  }

  int32_t packageCount = 0;
  bool failFilters = false;
  int filters = 0;
  int mirrors = 0;
  int renders = 0;
};
