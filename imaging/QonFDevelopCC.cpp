// Chroma smoothing by neighbourhood majority.
#include "imaging/QonFDevelopCC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Smooths chroma while holding each pixel's luminance. Execute allocates the three-line window and
// two chroma planes; ProcessNextLine fills the planes from the window, lets Majority choose a new
// chroma pair for each pixel and rebuilds the output from it. The row counter decides where the
// frame's first and last lines are, so Execute must come first and lines must follow in order.
uint16_t Round16(double v) { return uint16_t(std::clamp(std::floor(v + 0.5), 0.0, 65535.0)); }

// The majority mean of the eight neighbours' chroma around the centre's.
void Majority(const int32_t cb[9], const int32_t cr[9], int32_t* outCb, int32_t* outCr) {
  // Both groups are summed in one pass, because which of them wins is known only after the eighth
  // neighbour.
  int64_t closeCb = 0, closeCr = 0, otherCb = 0, otherCr = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < 9; ++i) {
    if (i == 4) continue;
    // The limit is exclusive: differences of 100 and 60 add up to 160 and count as close, while
    // 100 and 70 reach 170 and do not.
    if (std::abs(cb[i] - cb[4]) + std::abs(cr[i] - cr[4]) < 170) {
      closeCb += cb[i], closeCr += cr[i], ++n;
    } else {
      otherCb += cb[i], otherCr += cr[i];
    }
  }
  // Neither divisor can be zero: n is at least 4 here, and in the other branch at most 3, which
  // leaves five or more others.
  if (n >= 4) {
    *outCb = int32_t(closeCb / n), *outCr = int32_t(closeCr / n);
  } else {
    *outCb = int32_t(otherCb / (8 - n)), *outCr = int32_t(otherCr / (8 - n));
  }
}

}  // namespace

int16_t QonFDevelopCC::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopCC::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopCC::CheckBitsPerPixel(int32_t bits) { return bits == 48 || bits == 64 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopCC::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  line_ = 0;
  if (const int16_t st = SetupBuffers(in, reader, 3)) return st;
  // Two extra columns per row hold the mirrored borders, so the 3 x 3 gathering needs no edge
  // tests.
  const size_t n = size_t(3) * size_t(std::max(in->width, 1) + 2);
  cb_.reset(new (std::nothrow) int32_t[n]);
  cr_.reset(new (std::nothrow) int32_t[n]);
  return cb_ && cr_ ? 0 : int16_t(-10003);
}

int16_t QonFDevelopCC::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t w = run_.width, h = run_.height, y = line_;
  const int32_t spp = run_.bitsPerPixel / 16;
  const bool luma = spp == 4 && run_.channelMode == kLuminanceMode;
  const uint16_t* rows[3] = {reinterpret_cast<const uint16_t*>(y == 0 ? win[2] : win[0]),
                             reinterpret_cast<const uint16_t*>(win[1]),
                             reinterpret_cast<const uint16_t*>(y == h - 1 ? win[0] : win[2])};
  // The chroma of the three rows, with one mirrored column on each side.
  int32_t* cb = cb_.get();
  int32_t* cr = cr_.get();
  if (!cb || !cr) return kFilterFailed;
  // For w = 5, column -1 maps to 1 and column 5 to 3. For w = 1 the mirror leaves the line, and
  // the clamp brings it back to column 0.
  auto column = [w](int32_t x) { return std::clamp(x < 0 ? -x : x >= w ? 2 * w - 2 - x : x, 0, w - 1); };
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t x = -1; x <= w; ++x) {
      const uint16_t* p = rows[r] + size_t(column(x)) * spp;
      const size_t i = size_t(r) * (w + 2) + size_t(x + 1);
      if (luma) {
        // The cast restores the sign of the stored chroma: 0xFFF6 becomes -10, not 65526.
        cb[i] = int16_t(p[1]), cr[i] = int16_t(p[2]);
      } else {
        const double b = p[0], g = p[1], rr = p[2];
        cb[i] = int32_t(std::trunc(0.5 * b - 0.33126 * g - 0.16874 * rr));
        cr[i] = int32_t(std::trunc(0.5 * rr - 0.41869 * g - 0.08131 * b));
      }
    }
  auto* out = static_cast<uint16_t*>(outLine);
  // The copy supplies the samples that the loop leaves alone, and in RGB also the centre colours
  // from which the luminance is taken.
  std::memcpy(out, rows[1], size_t(w) * size_t(spp) * 2);
  for (int32_t x = 0; x < w; ++x) {
    int32_t ncb[9], ncr[9];
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t dx = 0; dx < 3; ++dx) {
        // The planes start at column -1, so x + dx with dx = 0 is already the left neighbour of
        // pixel x.
        const size_t i = size_t(r) * (w + 2) + size_t(x + dx);
        ncb[3 * r + dx] = cb[i], ncr[3 * r + dx] = cr[i];
      }
    int32_t mcb = 0, mcr = 0;
    Majority(ncb, ncr, &mcb, &mcr);
    uint16_t* o = out + size_t(x) * spp;
    if (luma) {
      o[1] = uint16_t(int16_t(mcb));
      o[2] = uint16_t(int16_t(mcr));
      continue;
    }
    // This must be computed before o[0] is overwritten. With a luminance of 1000 and a mean chroma
    // of (100, 0), blue becomes 1177 and red stays 1000.
    const double yv = std::trunc(0.299 * o[2] + 0.587 * o[1] + 0.114 * o[0]);
    o[0] = Round16(yv + 1.772 * mcb);
    o[1] = Round16(yv - 0.34414 * mcb - 0.71414 * mcr);
    o[2] = Round16(yv + 1.402 * mcr);
  }
  ++line_;
  return 0;
}
