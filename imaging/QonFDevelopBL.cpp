// The bilinear demosaic.
#include "imaging/QonFDevelopBL.h"

#include <cstring>

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// Fills in the two colours that each Bayer site lacks, from the line itself and the lines above
// and below it. Execute checks the run, sets the row counter to zero and sets up a window of three
// lines; each ProcessNextLine call fetches the window, uses the counter to pick the neighbouring
// rows and writes one output line. Lines must therefore be produced in order, one call per row.
uint32_t Sample(const DirectionPixel& p, int32_t c) { return c == 0 ? p.blue : c == 1 ? p.green : p.red; }
// The cast keeps the low 16 bits only; the means stored here fit, since a mean of 16-bit samples
// cannot exceed 65535.
void Put(DirectionPixel& p, int32_t c, uint32_t v) {
  (c == 0 ? p.blue : c == 1 ? p.green : p.red) = static_cast<uint16_t>(v);
}

}  // namespace

int16_t QonFDevelopBL::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopBL::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopBL::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopBL::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  line_ = 0;
  return SetupBuffers(in, reader, 3);
}

int16_t QonFDevelopBL::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[3] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width, h = run_.height;
  ++line_;
  // The mirrored row number minus y gives the offset from the window's middle entry: at y = 0, row
  // -1 mirrors to row 1 and selects win[2], the same line as down.
  const auto* up = reinterpret_cast<const DirectionPixel*>(win[1 + DevelopMirror2(y - 1, h) - y]);
  const auto* cur = reinterpret_cast<const DirectionPixel*>(win[1]);
  const auto* down = reinterpret_cast<const DirectionPixel*>(win[1 + DevelopMirror2(y + 1, h) - y]);
  auto* out = static_cast<DirectionPixel*>(outLine);
  for (int32_t x = 0; x < w; ++x) {
    DirectionPixel p;
    // Starting from a full copy keeps the site's own colour and the bytes that no branch below
    // writes.
    std::memcpy(&p, cur + x, sizeof p);
    const int32_t site = BayerSite(x, y);
    // With w == 1 both first and last are true, so the branches must test single before them to
    // avoid reading cur[r] or cur[l].
    const bool first = x == 0, last = x == w - 1, single = w == 1;
    const int32_t l = x - 1, r = x + 1;
    if (site == 0 || site == 3) {
      // Green from the four orthogonal sites, the other chroma colour from
      // the diagonal ones.
      const int32_t o = site == 0 ? 2 : 0;
      const uint32_t uv = Sample(up[x], 1), dv = Sample(down[x], 1);
      if (single) {
        Put(p, 1, (uv + dv) >> 1);
      } else if (first) {
        Put(p, 1, (uv + dv + Sample(cur[r], 1)) / 3);
        Put(p, o, (Sample(up[r], o) + Sample(down[r], o)) >> 1);
      } else if (last) {
        Put(p, 1, (uv + dv + Sample(cur[l], 1)) / 3);
        Put(p, o, (Sample(up[l], o) + Sample(down[l], o)) >> 1);
      } else {
        Put(p, 1, (uv + dv + Sample(cur[l], 1) + Sample(cur[r], 1)) >> 2);
        Put(p, o, (Sample(up[l], o) + Sample(up[r], o) + Sample(down[l], o) + Sample(down[r], o)) >> 2);
      }
    } else {
      // A green site: the colour above and below, and the one beside.
      const int32_t v = site == 1 ? 0 : 2, hc = site == 1 ? 2 : 0;
      Put(p, v, (Sample(up[x], v) + Sample(down[x], v)) >> 1);
      if (single) {
        // No neighbour beside: the sample stays.
      } else if (first) {
        Put(p, hc, Sample(cur[r], hc));
      } else if (last) {
        Put(p, hc, Sample(cur[l], hc));
      } else {
        Put(p, hc, (Sample(cur[l], hc) + Sample(cur[r], hc)) >> 1);
      }
    }
    std::memcpy(out + x, &p, sizeof p);
  }
  return 0;
}
