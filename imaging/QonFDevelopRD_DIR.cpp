// The direction stage of the directional and bilinear demosaics.
#include "imaging/QonFDevelopRD_DIR.h"

#include <cstring>

#include "QonE/demosaic/QonEDirectionJudge.h"
#include "imaging/QonFDevelop.h"

int16_t QonFDevelopRD_DIR::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopRD_DIR::SetDefaultParam(void* block) {
  if (block) std::memset(block, 0, kParamBytes);
  return 0;
}

int16_t QonFDevelopRD_DIR::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopRD_DIR::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                                   const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  line_ = 0;
  return SetupBuffers(in, reader, 5);
}

int16_t QonFDevelopRD_DIR::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, h = run_.height;
  const uint16_t* rows[5];
  for (int32_t k = 0; k < 5; ++k)
    rows[k] = reinterpret_cast<const uint16_t*>(win[2 + DevelopMirror2(y - 2 + k, h) - y]);
  ++line_;
  return JudgeDirectionLineRD(y, static_cast<DirectionPixel*>(outLine), rows, run_.width);
}

int16_t QonFDevelopRD_DIR::JudgeDirectionLineRD(int32_t y, DirectionPixel* out, const uint16_t* const rows[5],
                                                int32_t w) {
  const uint16_t* up = rows[1];
  const uint16_t* cur = rows[2];
  const uint16_t* down = rows[3];
  for (int32_t x = 0; x < w; ++x) {
    DirectionPixel p{};
    p.blue = cur[3 * x];
    p.green = cur[3 * x + 1];
    p.red = cur[3 * x + 2];
    uint32_t diagonal = 128, gap = 0;
    int32_t direction = 128;
    if (x >= 1 && w >= 3) {
      const int32_t l = x - 1, r = x + 1 < w ? x + 1 : w - 2;
      const int32_t site = BayerSite(x, y);
      // The channels of the orthogonal and the diagonal neighbours.
      int32_t cv, ch, cd;
      switch (site) {
        case 0: cv = ch = 1, cd = 2; break;   // blue: green around, red on the diagonals
        case 3: cv = ch = 1, cd = 0; break;   // red: blue on the diagonals
        case 1: cv = 0, ch = 2, cd = 1; break;  // green, blue above and below
        default: cv = 2, ch = 0, cd = 1; break;  // green, red above and below
      }
      const int32_t own = cur[3 * x + BayerSiteChannel(site)];
      const int32_t u = up[3 * x + cv], d = down[3 * x + cv], le = cur[3 * l + ch], ri = cur[3 * r + ch];
      const int32_t ul = up[3 * l + cd], ur = up[3 * r + cd], dl = down[3 * l + cd], dr = down[3 * r + cd];
      direction = (site == 0 || site == 3) ? JudgeDirectionRB(&diagonal, &gap, own, u, d, le, ri, ul, ur, dl, dr)
                                           : JudgeDirectionG(&diagonal, &gap, own, u, d, le, ri, ul, ur, dl, dr);
    }
    p.gap = uint8_t(gap);
    p.direction = uint8_t(direction);
    p.diagonal = uint8_t(diagonal);
    std::memcpy(out + x, &p, sizeof p);
  }
  return 0;
}
