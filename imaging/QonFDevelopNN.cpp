// The nearest-neighbour demosaic stage.
#include "imaging/QonFDevelopNN.h"

#include <cstring>

#include "imaging/QonFDevelop.h"

int16_t QonFDevelopNN::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopNN::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopNN::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopNN::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  line_ = 0;
  return SetupBuffers(in, reader, 3);
}

int16_t QonFDevelopNN::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t w = run_.width, y = line_;
  const uint16_t* cur = reinterpret_cast<const uint16_t*>(win[1]);
  // The line above; on the first line the one below stands in (same
  // colour order as the missing line above).
  const uint16_t* up = reinterpret_cast<const uint16_t*>(y == 0 ? win[2] : win[0]);
  auto* out = static_cast<DirectionPixel*>(outLine);
  auto sample = [](const uint16_t* line, int32_t x, int32_t c) { return line[3 * x + c]; };
  for (int32_t x = 0; x < w; ++x) {
    // The side column: left, or right in column 0; a one-pixel line has
    // none and looks straight up instead.
    const bool single = w == 1;
    const int32_t side = x == 0 ? 1 : x - 1;
    DirectionPixel p{};
    switch (BayerSite(x, y)) {
      case 3:  // red
        p.blue = single ? sample(up, x, 0) : sample(up, side, 0);
        p.green = sample(up, x, 1);
        p.red = sample(cur, x, 2);
        break;
      case 1:  // green on a red row
        p.blue = sample(up, x, 0);
        p.green = sample(cur, x, 1);
        p.red = single ? sample(up, x, 2) : sample(cur, side, 2);
        break;
      case 2:  // green on a blue row
        p.blue = single ? sample(up, x, 0) : sample(cur, side, 0);
        p.green = sample(cur, x, 1);
        p.red = sample(up, x, 2);
        break;
      default:  // blue
        p.blue = sample(cur, x, 0);
        p.green = sample(up, x, 1);
        p.red = single ? sample(up, x, 2) : sample(up, side, 2);
        break;
    }
    p.direction = 128;
    p.diagonal = 128;
    std::memcpy(out + x, &p, sizeof p);
  }
  ++line_;
  return 0;
}
