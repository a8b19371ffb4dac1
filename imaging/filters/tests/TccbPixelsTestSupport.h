// Pixels in and out of 32-bit tiled images for the zoom and turn tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

namespace tccbpixels {

// The pixels of rectangle r, line by line.
inline std::vector<uint32_t> Read(QonZTccb* t, const QonZRect& r) {
  std::vector<uint32_t> px(size_t(r.Width()) * size_t(r.Height()));
  EXPECT_EQ(t->CopyRectPixels(r, QonZRect(0, 0, r.Width(), r.Height()), px.data(), r.Width(), r.Height()), 0);
  return px;
}

// The valid rectangle.
inline QonZRect RectOf(QonZTccb* t) {
  QonZRect r;
  t->GetRect(&r);
  return r;
}

// Writes w x h pixels (line by line) into t at (left, top); returns t.
inline QonZTccb* Put(QonZTccb* t, const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t left = 0,
                     int32_t top = 0) {
  EXPECT_EQ(t->CopyBlocksFrom(QonZRect(left, top, left + w, top + h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
  return t;
}

}  // namespace tccbpixels
