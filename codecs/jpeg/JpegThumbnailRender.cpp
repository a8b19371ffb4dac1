// Thumbnail renderers.
#include "codecs/jpeg/JpegThumbnailRender.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace {

// The installed renderers, null while the built-in ones serve. Each pointer is atomic by itself,
// but the pair is not replaced as one unit.
std::atomic<JpegZoomRenderer> g_zoom{nullptr};
std::atomic<JpegRotateRenderer> g_rotate{nullptr};

bool Empty(const QonZRect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

void SetJpegThumbnailRenderers(JpegZoomRenderer zoom, JpegRotateRenderer rotate) {
  g_zoom.store(zoom);
  g_rotate.store(rotate);
}

JpegZoomRenderer GetJpegZoomRenderer() {
  JpegZoomRenderer z = g_zoom.load();
  return z ? z : &JpegZoomByAreaAverage;
}

JpegRotateRenderer GetJpegRotateRenderer() {
  JpegRotateRenderer r = g_rotate.load();
  return r ? r : &JpegRotateQuarterTurns;
}

int16_t JpegZoomByAreaAverage(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                              const QonZRect& destinationRect) {
  if (source == nullptr || destination == nullptr) return -1;
  if (source->GetBytesPerPixel() != 4 || destination->GetBytesPerPixel() != 4) return QON_JPEG_RENDER_PIXEL_SIZE;
  const double scale = transform.GetScale();
  // Written as a negated condition so that a NaN scale is refused as well.
  if (!(scale > 0 && scale <= 1)) return -1;
  QonZRect src;
  source->GetRect(&src);
  const QonZRect& dst = destinationRect;
  // Nothing to read or to fill counts as success and leaves the destination untouched.
  if (Empty(src) || Empty(dst)) return 0;
  const int64_t srcWidth = int64_t{src.right} - src.left;
  const int64_t dstWidth = int64_t{dst.right} - dst.left;
  // Bounds the column tables and the row buffer, and keeps the later casts of both widths to
  // int32_t exact.
  if (srcWidth > (1 << 26) || dstWidth > (1 << 26)) return -1;
  const QonZVector2 offset = transform.GetOffset();
  // The source span [first, last) of destination coordinate d on one axis.
  auto span = [&](int32_t d, double off, int32_t lo, int32_t hi, int32_t* first, int32_t* last) {
    // Destination coordinate d covers source positions from (d - off) / scale up to the same
    // expression for d + 1. At scale 0.4 without offset, d 0 covers 0 to 2 and d 1 covers 2 to 5
    // (last excluded), so neighbours share an edge and no pixel is counted twice.
    const double a = std::floor((d - off) / scale), b = std::floor((d + 1 - off) / scale);
    int64_t f = std::clamp<int64_t>(int64_t(a), lo, hi - 1);
    // Starting the range at f + 1 gives every span at least one pixel, even when the destination
    // reaches past the source; the division by count below depends on it.
    int64_t l = std::clamp<int64_t>(int64_t(b), f + 1, hi);
    *first = int32_t(f);
    *last = int32_t(l);
  };
  // Column spans are the same for every row, so they are worked out once.
  std::vector<int32_t> colFirst(static_cast<size_t>(dstWidth)), colLast(static_cast<size_t>(dstWidth));
  for (int64_t i = 0; i < dstWidth; ++i)
    span(int32_t(dst.left + i), offset.x, src.left, src.right, &colFirst[size_t(i)], &colLast[size_t(i)]);
  std::vector<uint32_t> rows, line(static_cast<size_t>(dstWidth));
  for (int32_t y = dst.top; y < dst.bottom; ++y) {
    int32_t y0, y1;
    span(y, offset.y, src.top, src.bottom, &y0, &y1);
    const int32_t n = y1 - y0;
    // Only the source rows under the current destination row are held, which keeps memory far
    // below the size of the whole image.
    rows.resize(size_t(srcWidth) * size_t(n));
    const QonZRect t(src.left, y0, src.right, y1), u(0, 0, int32_t(srcWidth), n);
    int16_t st = source->CopyRectPixels(t, u, rows.data(), int32_t(srcWidth), n);
    if (st != 0) return st;
    for (int64_t i = 0; i < dstWidth; ++i) {
      const int32_t x0 = colFirst[size_t(i)] - src.left, x1 = colLast[size_t(i)] - src.left;
      uint64_t sum[4] = {};
      for (int32_t r = 0; r < n; ++r)
        for (int32_t x = x0; x < x1; ++x) {
          const uint32_t p = rows[size_t(r) * size_t(srcWidth) + size_t(x)];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      const uint64_t count = uint64_t(n) * uint64_t(x1 - x0);
      uint32_t v = 0;
      // Adding half the count rounds to nearest: four samples summing to 10 give (10 + 2) / 4 = 3.
      // All four bytes are averaged alike.
      for (int c = 0; c < 4; ++c) v |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
      line[size_t(i)] = v;
    }
    const QonZRect d(dst.left, y, dst.right, y + 1), s(0, 0, int32_t(dstWidth), 1);
    st = destination->CopyBlocksFrom(d, s, line.data(), int32_t(dstWidth), 1);
    if (st != 0) return st;
  }
  return 0;
}

uint8_t JpegRotateQuarterTurns(QonZTccb* source, QonZTccb* destination, const QonZRect& destinationRect,
                               double angle) {
  if (source == nullptr || destination == nullptr) return 0;
  if (source->GetBytesPerPixel() != 4 || destination->GetBytesPerPixel() != 4) return 0;
  if (!std::isfinite(angle)) return 0;
  double turns = angle / 90.0;
  if (turns != std::floor(turns)) return 0;
  // Quarter turns counter-clockwise: 1 is a turn to the left.
  const int32_t q = int32_t(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
  QonZRect src;
  source->GetRect(&src);
  if (Empty(src)) return 0;
  const int64_t w = int64_t{src.right} - src.left, h = int64_t{src.bottom} - src.top;
  // An odd number of quarter turns swaps width and height, and the destination rectangle must have
  // exactly that size because nothing is scaled here.
  const int64_t dw = q % 2 ? h : w, dh = q % 2 ? w : h;
  const QonZRect& d = destinationRect;
  if (int64_t{d.right} - d.left != dw || int64_t{d.bottom} - d.top != dh) return 0;
  // At 4 bytes per pixel this limit is 1 GiB for each of the two buffers.
  if (w * h > (int64_t{1} << 28)) return 0;
  std::vector<uint32_t> in, out;
  try {
    in.resize(size_t(w * h));
    out.resize(size_t(w * h));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (source->CopyRectPixels(src, QonZRect(0, 0, int32_t(w), int32_t(h)), in.data(), int32_t(w), int32_t(h)) != 0)
    return 0;
  for (int64_t y = 0; y < dh; ++y)
    for (int64_t x = 0; x < dw; ++x) {
      // (sx, sy) is the source pixel that lands on (x, y). For a left turn the output's top left
      // comes from the source's top right (w - 1, 0); for a right turn it comes from the bottom
      // left (0, h - 1).
      int64_t sx, sy;
      switch (q) {
        case 1: sx = w - 1 - y; sy = x; break;          // a quarter turn left
        case 2: sx = w - 1 - x; sy = h - 1 - y; break;  // half turn
        case 3: sx = y; sy = h - 1 - x; break;          // a quarter turn right
        default: sx = x; sy = y; break;
      }
      out[size_t(y * dw + x)] = in[size_t(sy * w + sx)];
    }
  const QonZRect s(0, 0, int32_t(dw), int32_t(dh));
  // Success is 1 here, the reverse of the zoom's convention, where 0 is success.
  return destination->CopyBlocksFrom(d, s, out.data(), int32_t(dw), int32_t(dh)) == 0 ? 1 : 0;
}
