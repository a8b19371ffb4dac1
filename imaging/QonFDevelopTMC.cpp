// Neighbour-difference correction of the raw mosaic.
#include "imaging/QonFDevelopTMC.h"

#include <algorithm>
#include <cstring>

#include "imaging/QonFDevelop.h"

// Corrects a raw mosaic line by comparing each site with its direct neighbours, either undoing a
// leak from one of them or balancing the green sites. Execute takes the block and sets up a
// three-line window; each ProcessNextLine advances that window and line_ together, since line_
// tells it the frame's edges and the Bayer row.
int16_t QonFDevelopTMC::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{1, kParamBytes};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopTMC::SetDefaultParam(void* block) {
  if (block) {
    const TMCParam p;
    std::memcpy(block, &p, kParamBytes);
  }
  return 0;
}

int16_t QonFDevelopTMC::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopTMC::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  param_ = TMCParam{};
  if (params) std::memcpy(&param_, params, kParamBytes);
  if (out) *out = *in;
  line_ = 0;
  return SetupBuffers(in, reader, 3);
}

int16_t QonFDevelopTMC::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width, h = run_.height;
  ++line_;
  const uint16_t* above = reinterpret_cast<const uint16_t*>(win[0]);
  const uint16_t* cur = reinterpret_cast<const uint16_t*>(win[1]);
  const uint16_t* below = reinterpret_cast<const uint16_t*>(win[2]);
  // The row two lines away stands in for the missing one, which keeps the Bayer colours in step.
  if (y == 0) above = below;
  if (y == h - 1) below = above;
  const int32_t mode = param_.mode;
  if (mode < 0 || mode > 4) return kFilterFailed;
  auto* out = static_cast<uint16_t*>(outLine);
  // Writes one value to all three samples, whereas copy keeps the pixel's samples as they came.
  auto put = [out](int32_t x, int64_t v) {
    const uint16_t s = uint16_t(std::clamp<int64_t>(v, 0, 65535));
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = s;
  };
  auto copy = [out, cur](int32_t x) { std::memcpy(out + 3 * x, cur + 3 * x, 6); };
  auto value = [](const uint16_t* row, int32_t x) { return int64_t(row[3 * x]); };
  if (mode <= 3) {
    const int64_t k = param_.coefficient;
    for (int32_t x = 0; x < w; ++x) {
      int64_t n;
      if (mode == 0) {
        n = value(above, x);
      } else if (mode == 1) {
        n = value(below, x);
      } else if (mode == 2) {
        if (x == 0) {
          copy(x);
          continue;
        }
        n = value(cur, x - 1);
      } else {
        if (x == w - 1) {
          copy(x);
          continue;
        }
        n = value(cur, x + 1);
      }
      // With k = 16, c = 1000 and n = 800 this gives (272000 - 12800) / 256 = 1012; equal
      // neighbours leave c unchanged. A result outside 16 bits is clamped by put.
      put(x, (value(cur, x) * (k + 256) - n * k) / 256);
    }
    return 0;
  }
  // Green balance.
  const int64_t a = param_.a, b = param_.b;
  for (int32_t x = 0; x < w; ++x) {
    const int64_t c = value(cur, x);
    const int32_t site = BayerSite(x, y);
    if (x == 0 || x == w - 1 || site == 0 || site == 3) {
      put(x, c);
      continue;
    }
    const int64_t hs = value(cur, x - 1) + value(cur, x + 1);
    const int64_t vs = value(above, x) + value(below, x);
    const int64_t d = value(above, x - 1);
    // The sums hold two values each, hence twice the limit of 4055. Near white the neighbour sums
    // are not used, and the site is averaged with its upper left diagonal neighbour.
    if (c > 4055 || d > 4055 || hs > 8110 || vs > 8110)
      put(x, (c + d) / 2);
    else if (site == 1)
      put(x, c + ((b * hs - a * vs) / 4096) / 4);
    else
      put(x, c + ((a * hs - b * vs) / 4096) / 4);
  }
  return 0;
}
