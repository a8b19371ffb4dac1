// Integer reduction stage.
#include "QonE/geometry/QonEISFilterPyramid.h"

#include <cstring>

#include "QonBasicLibs/core/QonZScaleOffset.h"

// Thins the source by the factor d without blending: BeginRect scales the output rectangle up to
// source coordinates and opens the base there, ReadLine pulls source lines until the wanted one is
// in the window, then copies one pixel in d. Two line counters, set by BeginRect and cleared by
// EndRect, keep output and source in step, so lines must be read in order between those two calls.
int16_t QonEISFilterPyramid::SetSource(QonEImageServer* source) {
  if (source != nullptr && source->GetPixelFormat() != 48) return -1;
  return QonEISFilterResizeBase::SetSource(source);
}

const int32_t* QonEISFilterPyramid::GetReductionList() {
  static const int32_t list[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
  return list;
}

int16_t QonEISFilterPyramid::GetInfo(QonZScaleOffset* out) {
  if (out == nullptr) return kFail;
  const int32_t d = Factor();
  // Integer division truncates, so d = 5 gives -3 / 2 = -1, and d = 2 gives 0.
  const int32_t o = d > 2 ? -(d - 2) / 2 : 0;
  return out->Set(double(d), QonZVector2(o, o));
}

int16_t QonEISFilterPyramid::MapFromSource(QonZRect* out, const QonZRect& s, const QonZRect&) {
  // A remainder is dropped, which keeps the result inside the source when mapped back: with d = 2
  // a right edge of 7 becomes 3, and 3 maps back to 6.
  const int32_t d = Factor();
  *out = QonZRect(s.left / d, s.top / d, s.right / d, s.bottom / d);
  return 0;
}

int16_t QonEISFilterPyramid::MapToSource(QonZRect* out, const QonZRect& o, const QonZRect&) {
  // The 64-bit factor widens each product, so the range test sees the true value before it is
  // narrowed.
  const int64_t d = Factor();
  const int64_t v[4] = {o.left * d, o.top * d, o.right * d, o.bottom * d};
  for (int64_t x : v)
    if (x < INT32_MIN || x > INT32_MAX) return kFail;
  *out = QonZRect(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
  return 0;
}

int16_t QonEISFilterPyramid::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&outRect_, rect, false);
  // With no margins the window holds one line, which ReadLine takes as p[0].
  int16_t st = SetMargins(0, 0);
  if (st != 0) return st;
  QonZRect bounds, source;
  GetBounds(&bounds);
  if ((st = MapToSource(&source, outRect_, bounds)) != 0) return st;
  st = QonEImageServerFilterBuffer::BeginRect(&source, progress);
  if (st == 0) {
    nextOutputLine_ = outRect_.top;
    nextSourceLine_ = source.top;
  }
  return st;
}

int16_t QonEISFilterPyramid::ReadLine(void* line) {
  const int32_t d = Factor();
  int16_t st;
  while (int64_t{nextSourceLine_} <= int64_t{nextOutputLine_} * d) {
    if ((st = QonEImageServerFilterBuffer::ReadLine(nullptr)) != 0) return st;
    ++nextSourceLine_;
  }
  // A null line still moves both counters on, so a caller can skip output lines.
  if (line != nullptr) {
    if (GetPixelFormat() != 48) return kFail;
    if ((st = LockWindow()) != 0) return st;
    uint8_t** p = GetWindowLines();
    if (p == nullptr || p[0] == nullptr) {
      UnlockWindow();
      return kFail;
    }
    const uint8_t* src = p[0];
    uint8_t* dst = static_cast<uint8_t*>(line);
    const int32_t w = outRect_.Width();
    for (int32_t x = 0; x < w; ++x) std::memcpy(dst + 6 * int64_t{x}, src + 6 * int64_t{x} * d, 6);
    UnlockWindow();
  }
  ++nextOutputLine_;
  return 0;
}

int16_t QonEISFilterPyramid::EndRect() {
  const int16_t st = QonEImageServerFilterBuffer::EndRect();
  nextOutputLine_ = nextSourceLine_ = 0;
  return st;
}
