// Clipped pixel rectangle copies; narrow 32-bit rows use a copy unrolled for
// their width.
#include "QonBasicLibs/tiles/CopyPixelRect.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// What ClipCopy hands on: the start in the source, the start in the destination and the size, all
// in pixels. It is filled only when ClipCopy returns true, and then w and h are at least 1.
struct Clip {
  int64_t sx, sy, dx, dy, w, h;
};

// The source rectangle cut to both buffers, in 64 bits so that no edge wraps.
bool ClipCopy(int32_t srcWidth, int32_t srcHeight, int64_t left, int64_t top, int64_t right, int64_t bottom,
              int32_t dstWidth, int32_t dstHeight, int64_t dstX, int64_t dstY, Clip* c) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return false;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  right = std::min<int64_t>(right, srcWidth);
  bottom = std::min<int64_t>(bottom, srcHeight);
  // With left 0, right 10 and dstX -3, left becomes 3 and dstX 0, so 7 columns remain and source
  // column 3 lands in destination column 0.
  if (dstX < 0) {  // the columns cut at the destination's left edge are skipped in the source too
    left -= dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    top -= dstY;
    dstY = 0;
  }
  // This needs left and dstX after the shifts above. With left 3, dstX 0 and a destination 5 wide,
  // right drops from 10 to 8. A dstX at or past dstWidth brings right down to left or below, which
  // the next test reports as empty.
  right = std::min<int64_t>(right, left + (dstWidth - dstX));
  bottom = std::min<int64_t>(bottom, top + (dstHeight - dstY));
  if (right <= left || bottom <= top) return false;
  *c = {left, top, dstX, dstY, right - left, bottom - top};
  return true;
}

template <int N>
void CopyRow(uint32_t* d, const uint32_t* s) {
  for (int i = 0; i < N; ++i) d[i] = s[i];
}

using RowCopy = void (*)(uint32_t*, const uint32_t*);

template <int... I>
constexpr auto MakeRowTable(std::integer_sequence<int, I...>) {
  return std::array<RowCopy, sizeof...(I)>{&CopyRow<I + 1>...};
}
constexpr auto kRows = MakeRowTable(std::make_integer_sequence<int, 32>{});

}  // namespace

// Clips, then copies row by row through rowCopy (width, dst, src).
template <typename T, typename RowFn>
void CopyClipped(const T* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top, int32_t right,
                 int32_t bottom, T* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                 RowFn rowCopy) {
  Clip c;
  if (!src || !dst ||
      !ClipCopy(srcWidth, srcHeight, left, top, right, bottom, dstWidth, dstHeight, dstX, dstY, &c))
    return;
  // The 64-bit fields of the clip make these offsets 64-bit products, so large buffers do not
  // overflow an int.
  const T* s = src + c.sy * srcWidth + c.sx;
  T* d = dst + c.dy * dstWidth + c.dx;
  for (int64_t y = 0; y < c.h; ++y, s += srcWidth, d += dstWidth) rowCopy(c.w, d, s);
}

void CopyPixelRect32(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                     int32_t dstX, int32_t dstY) {
  CopyClipped(src, srcWidth, srcHeight, left, top, right, bottom, dst, dstWidth, dstHeight, dstX, dstY,
              [](int64_t w, uint32_t* d, const uint32_t* s) {
                // ClipCopy lets no width below 1 through, so w - 1 cannot wrap; widths 1 to 32 use
                // entries 0 to 31.
                if (w <= 32) kRows[static_cast<size_t>(w - 1)](d, s);
                else std::memcpy(d, s, static_cast<size_t>(w) * 4);
              });
}

void CopyPixelRect64(const uint64_t* src, int32_t srcWidth, int32_t srcHeight, int32_t left, int32_t top,
                     int32_t right, int32_t bottom, uint64_t* dst, int32_t dstWidth, int32_t dstHeight,
                     int32_t dstX, int32_t dstY) {
  CopyClipped(src, srcWidth, srcHeight, left, top, right, bottom, dst, dstWidth, dstHeight, dstX, dstY,
              [](int64_t w, uint64_t* d, const uint64_t* s) {
                for (int64_t x = 0; x < w; ++x) d[x] = s[x];
              });
}
