// The directional colour-difference demosaic.
#include "imaging/QonFDevelopRD.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopRD_DIR.h"

namespace {

// One difference: value at (r1, c1) minus value at (r2, c2), offsets from
// the pixel (rows negative above).
struct Pair {
  int8_t r1, c1, r2, c2;
};
using Table = Pair[16];

// Green at a red or blue site.
constexpr Table kTG = {
    {-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
    {2, 1, 2, 0},    {-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2}, {1, -2, 0, -2}, {1, 0, 0, 0},
    {1, 2, 0, 2},    {1, 0, 2, 0},
};
// The other chroma colour at a red or blue site, against green.
constexpr Table kTD = {
    {-1, -1, -1, -2}, {-1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, 1, -1, 2}, {1, -1, 1, -2}, {1, -1, 1, 0},
    {1, 1, 1, 0},     {1, 1, 1, 2},    {-1, -1, -2, -1}, {-1, 1, -2, 1}, {-1, -1, 0, -1}, {-1, 1, 0, 1},
    {1, -1, 0, -1},   {1, 1, 0, 1},    {1, -1, 2, -1},   {1, 1, 2, 1},
};
// At a green site: the colour of the horizontal neighbours...
constexpr Table kTH = {
    {-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 2}, {2, -1, 2, 0},
    {2, 1, 2, 0},    {-2, -1, -1, -1}, {-2, 1, -1, 1}, {0, -1, -1, -1}, {0, 1, -1, 1}, {0, -1, 1, -1}, {0, 1, 1, 1},
    {2, -1, 1, -1},  {2, 1, 1, 1},
};
// ... and of the vertical neighbours.
constexpr Table kTV = {
    {-1, -2, -1, -1}, {-1, 0, -1, -1}, {-1, 0, -1, 1}, {-1, 2, -1, 1}, {1, -2, 1, -1}, {1, 0, 1, -1},
    {1, 0, 1, 1},     {1, 2, 1, 1},    {-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2},
    {1, -2, 0, -2},   {1, 0, 0, 0},    {1, 2, 0, 2},    {1, 0, 2, 0},
};

// Batcher's odd-even merge sort of 16 values: 63 compare-exchanges.
struct SortNetwork {
  uint8_t pairs[63][2] = {};
  constexpr SortNetwork() {
    int n = 0;
    for (int p = 1; p < 16; p <<= 1)
      for (int k = p; k >= 1; k >>= 1)
        for (int j = k % p; j + k < 16; j += 2 * k)
          for (int i = 0; i < k && i + j + k < 16; ++i)
            if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
              pairs[n][0] = uint8_t(i + j);
              pairs[n][1] = uint8_t(i + j + k);
              ++n;
            }
  }
};
constexpr SortNetwork kNetwork;

uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

// The colour-difference estimate E(T, base) at column x; at(r, c) reads
// the mosaic value at offsets (r, c).
template <const Table& t, typename At>
int64_t Estimate(int64_t base, int32_t dir, int32_t g, const RDParam& p, const At& at) {
  int64_t d[16], sub[16];
  int64_t sh = 0, sv = 0, lo = 0, hi = 0;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    sub[i] = at(t[i].r2, t[i].c2);
    d[i] = at(t[i].r1, t[i].c1) - sub[i];
    (i < 8 ? sh : sv) += d[i];
    lo = i ? std::min(lo, d[i]) : d[i];
    hi = i ? std::max(hi, d[i]) : d[i];
  }
  const int64_t linear = (sv * dir + sh * (256 - dir)) / 2048;
  if (g == 255 || hi - lo < p.spreadThreshold) return base + linear;
  int64_t tagged[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    int64_t v = d[i];
    if (p.ratioFlag) v = v * std::max<int64_t>(base, 400) / std::max<int64_t>(sub[i], 400);
    tagged[i] = 2 * v + (i < 8 ? 0 : 1);
  }
  // The 7th to 10th largest (places 6 .. 9 of the ascending order too).
#pragma GCC unroll 64
  for (const auto& c : kNetwork.pairs) {
    const int64_t a = tagged[c[0]], b = tagged[c[1]];
    tagged[c[0]] = std::min(a, b);
    tagged[c[1]] = std::max(a, b);
  }
  int64_t sum = 0, weights = 0;
  for (int i = 6; i < 10; ++i) {
    const int64_t w = (tagged[i] & 1) ? dir : 256 - dir;
    sum += (tagged[i] >> 1) * w;
    weights += w;
  }
  const int64_t robust = weights != 0 ? sum / weights : linear;
  if (g == 0) return base + robust;
  return base + (robust * (255 - g) + linear * g) / 255;
}

}  // namespace

int16_t QonFDevelopRD::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopRD::SetDefaultParam(void* block) {
  if (!block) return 0;
  const RDParam p{100, 0};
  std::memcpy(block, &p.spreadThreshold, 4);
  static_cast<uint8_t*>(block)[4] = p.ratioFlag;
  return 0;
}

int16_t QonFDevelopRD::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopRD::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (params) {
    std::memcpy(&param_.spreadThreshold, params, 4);
    param_.ratioFlag = static_cast<const uint8_t*>(params)[4];
  } else {
    param_ = RDParam{100, 0};
  }
  if (out) *out = *in;
  if (const int16_t st = SetupBuffers(in, reader, 5)) return st;
  values_.reset();
  if (in->width > 0) {
    values_.reset(new (std::nothrow) int32_t[size_t(5) * (size_t(in->width) + 4) + size_t(9) * size_t(in->width)]);
    if (!values_) return kNoWorkLine;
  }
  line_ = 0;
  return 0;
}

int16_t QonFDevelopRD::EndRun() {
  values_.reset();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopRD::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[5] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width, h = run_.height;
  ++line_;
  if (w <= 0 || !values_) return 0;
  const DirectionPixel* rows[5];
  for (int32_t k = 0; k < 5; ++k)
    rows[k] = reinterpret_cast<const DirectionPixel*>(win[2 + DevelopMirror2(y - 2 + k, h) - y]);
  auto* out = static_cast<DirectionPixel*>(outLine);

  // Pass 1: the codes of every pixel, from column summaries (3 rows of
  // codes, 5 rows of gap strengths) combined over clamped columns.
  const int32_t stride = w + 4;
  int32_t* vals = values_.get();
  int32_t* col = vals + 5 * size_t(stride);  // 9 summaries per column
  for (int32_t c = 0; c < w; ++c) {
    int32_t* k = col + 9 * size_t(c);
    k[0] = k[3] = 0, k[1] = k[4] = 255, k[2] = k[5] = 0;
    for (int32_t r = 1; r <= 3; ++r) {
      const DirectionPixel& q = rows[r][c];
      k[0] += q.direction, k[1] = std::min<int32_t>(k[1], q.direction), k[2] = std::max<int32_t>(k[2], q.direction);
      k[3] += q.diagonal, k[4] = std::min<int32_t>(k[4], q.diagonal), k[5] = std::max<int32_t>(k[5], q.diagonal);
    }
    k[6] = k[7] = k[8] = 0;
    for (int32_t r = 0; r < 5; ++r) {
      const int32_t v = rows[r][c].gap;
      k[6] += v;
      if (v > 40) ++k[7], k[8] += v;
    }
  }
  for (int32_t x = 0; x < w; ++x) {
    std::memcpy(out + x, rows[2] + x, sizeof(DirectionPixel));
    int32_t ds = 0, dmin = 255, dmax = 0, gs = 0, gmin = 255, gmax = 0;
    for (int32_t c = x - 1; c <= x + 1; ++c) {
      const int32_t* k = col + 9 * size_t(std::clamp(c, 0, w - 1));
      ds += k[0], dmin = std::min(dmin, k[1]), dmax = std::max(dmax, k[2]);
      gs += k[3], gmin = std::min(gmin, k[4]), gmax = std::max(gmax, k[5]);
    }
    const int32_t dir = (ds - dmin - dmax) / 7, diag = (gs - gmin - gmax) / 7;
    if (std::abs(dir - 128) < std::abs(diag - 128)) {
      out[x].direction = 128;
      out[x].diagonal = uint8_t(diag);
    } else {
      out[x].direction = uint8_t(dir);
      out[x].diagonal = 128;
    }
    int32_t s = 0, n = 0, big = 0;
    for (int32_t c = x - 2; c <= x + 2; ++c) {
      const int32_t* k = col + 9 * size_t(std::clamp(c, 0, w - 1));
      s += k[6], n += k[7], big += k[8];
    }
    int32_t g = s / 25;
    if (n > 5) {
      const int32_t m = big / n;
      g = n >= 9 ? m : ((9 - n) * s / 25 + (n - 5) * m) / 4;
    }
    out[x].gap = uint8_t(g);
  }

  // The mosaic values, each site read in its own colour's sample; columns
  // beyond the line two steps inward.
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = -2; c < w + 2; ++c) {
      const DirectionPixel& q = rows[r][DevelopMirror2(c, w)];
      const int32_t ch = BayerSiteChannel(BayerSite(c, y - 2 + r));
      vals[r * stride + c + 2] = ch == 0 ? q.blue : ch == 1 ? q.green : q.red;
    }

  // Pass 2: the missing colours.
  for (int32_t x = 0; x < w; ++x) {
    const int32_t* centre = vals + 2 * stride + x + 2;
    auto at = [centre, stride](int32_t r, int32_t c) { return int64_t(centre[r * stride + c]); };
    DirectionPixel& p = out[x];
    const int32_t dir = p.direction, g = p.gap;
    const int64_t own = centre[0];
    switch (BayerSite(x, y)) {
      case 3: {  // red
        const int64_t green = Estimate<kTG>(own, dir, g, param_, at);
        p.green = Clamp16(green);
        p.blue = Clamp16(Estimate<kTD>(green, dir, g, param_, at));
        break;
      }
      case 0: {  // blue
        const int64_t green = Estimate<kTG>(own, dir, g, param_, at);
        p.green = Clamp16(green);
        p.red = Clamp16(Estimate<kTD>(green, dir, g, param_, at));
        break;
      }
      case 1:  // green on a red row: blue above and below
        p.blue = Clamp16(Estimate<kTV>(own, dir, g, param_, at));
        p.red = Clamp16(Estimate<kTH>(own, dir, g, param_, at));
        break;
      default:  // green on a blue row: red above and below
        p.blue = Clamp16(Estimate<kTH>(own, dir, g, param_, at));
        p.red = Clamp16(Estimate<kTV>(own, dir, g, param_, at));
        break;
    }
  }
  return 0;
}
