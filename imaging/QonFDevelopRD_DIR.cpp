// The direction stage of the directional and bilinear demosaics.
#include "imaging/QonFDevelopRD_DIR.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
  line_ = batchStart_ = batchEnd_ = 0;
  pending_ = 0;
  if (const int16_t st = SetupBuffers(in, reader, 1)) return st;
  const int32_t w = in->width;
  batch_.reset(new (std::nothrow) DirectionPixel[size_t(w) * kBatch]);
  if (!batch_ || !rows_.Allocate(w * 6, kBatch + 5, in->height)) {
    EndRun();
    return kFilterNoMemory;
  }
  threads_ = int64_t(w) * kBatch >= 16384 ? QonFDevelopRDWorkers::Threads() : 1;
  return 0;
}

int16_t QonFDevelopRD_DIR::EndRun() {
  batch_.reset();
  rows_.Release();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopRD_DIR::ProcessNextLine(void* lineContext, void* outLine) {
  const int32_t y = line_, h = run_.height, w = run_.width;
  if (!batch_ || y >= h) return kFilterFailed;
  if (y >= batchEnd_) {
    // A read that failed while an earlier batch was filled answers the
    // line that needs its row; the next call reads the row again.
    int32_t end = y;
    if (const int16_t st = rows_.ReadBatch(y, kBatch, reader_, lineContext, &pending_, &end)) return st;
    QonFDevelopRDWorkers::Run(end - y, threads_, [&](int32_t i, int32_t) {
      const int32_t yy = y + i;
      const uint16_t* rows[5];
      for (int32_t k = 0; k < 5; ++k)
        rows[k] = reinterpret_cast<const uint16_t*>(rows_.Row(DevelopMirror2(yy - 2 + k, h)));
      JudgeDirectionLineRD(yy, batch_.get() + size_t(i) * size_t(w), rows, w);
    });
    batchStart_ = y, batchEnd_ = end;
  }
  std::memcpy(outLine, batch_.get() + size_t(y - batchStart_) * size_t(w), sizeof(DirectionPixel) * size_t(w));
  ++line_;
  return 0;
}

namespace {

// The pixels from..to - 1 of the line, one at a time.
void JudgePixels(int32_t y, DirectionPixel* out, const uint16_t* const rows[5], int32_t w, int32_t from, int32_t to) {
  const uint16_t* up = rows[1];
  const uint16_t* cur = rows[2];
  const uint16_t* down = rows[3];
  for (int32_t x = from; x < to; ++x) {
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
}

// Eight sites of one kind at once (the lanes); the cascades below follow
// the judgement functions step by step, every branch taken as a lane mask.
using Lanes = int32_t __attribute__((vector_size(32)));

#define QON_LANE_FN [[gnu::always_inline]] inline void

QON_LANE_FN Min2(Lanes& o, const Lanes& a, const Lanes& b) { o = a < b ? a : b; }
QON_LANE_FN Max2(Lanes& o, const Lanes& a, const Lanes& b) { o = a < b ? b : a; }
// PairGap lane by lane.
QON_LANE_FN Gap(Lanes& o, const Lanes& a, const Lanes& b, const Lanes& c, const Lanes& d) {
  Lanes ab, cd, mab, mcd;
  Min2(ab, a, b), Max2(mcd, c, d), Min2(cd, c, d), Max2(mab, a, b);
  o = b > c ? ab - mcd : cd - mab;
}
// Enclosure lane by lane.
QON_LANE_FN Enclose(Lanes& o, const Lanes& pmin, const Lanes& pmax, const Lanes& q1, const Lanes& q2) {
  Lanes hi, lo;
  Max2(hi, q1, q2), Min2(lo, q1, q2);
  Min2(o, hi - pmax, pmin - lo);
}
QON_LANE_FN UpL(Lanes& o, const Lanes& v) { o = v < 127 ? 128 + v : 255; }
QON_LANE_FN DownL(Lanes& o, const Lanes& v) { o = v < 127 ? 128 - v : 1; }

struct SiteLanes {
  Lanes c, u, d, l, r, ul, ur, dl, dr;
};

// The primary-gap cases (gap g > 0) and the quiet gap strength.
QON_LANE_FN ByDiagonals(const SiteLanes& s, const Lanes& g, Lanes& dir, Lanes& diag, Lanes& gap) {
  Lanes lr, tb, ma, am, lo, hi;
  Gap(lr, s.ul, s.dl, s.ur, s.dr);
  Gap(tb, s.ul, s.ur, s.dl, s.dr);
  Min2(lo, s.ul, s.dr), Max2(hi, s.ul, s.dr);
  Enclose(ma, lo, hi, s.ur, s.dl);
  Min2(lo, s.ur, s.dl), Max2(hi, s.ur, s.dl);
  Enclose(am, lo, hi, s.ul, s.dr);
  gap = g < 255 ? g : 255;
  Lanes upLr, downTb, upMa, downAm;
  UpL(upLr, lr), DownL(downTb, tb), UpL(upMa, ma), DownL(downAm, am);
  // Edge case (g up to 64).
  const Lanes eLr = lr >= 1, eTb = tb >= 1;
  const Lanes edgeDir = eLr ? upLr : eTb ? downTb : 128;
  const Lanes edgeDiag = (eLr | eTb) ? 128 : ma >= 1 ? upMa : am >= 1 ? downAm : 128;
  // Strong case.
  const Lanes c1 = lr >= 64, c2 = (lr <= 0) & (tb >= 64), c3 = (lr <= 0) & (tb <= 0) & (ma >= 64),
              c4 = (lr <= 0) & (tb <= 0) & (ma <= 0) & (am >= 64);
  const Lanes h = s.c * 2 - s.l - s.r, v = s.c * 2 - s.u - s.d;
  Lanes last = (h < 0 ? -h : h) - (v < 0 ? -v : v) + 128;
  last = last < 1 ? 1 : last > 255 ? 255 : last;
  const Lanes strongDir = c1 ? upLr : c2 ? downTb : (c3 | c4) ? 128 : last;
  const Lanes strongDiag = c3 ? upMa : c4 ? downAm : 128;
  const Lanes edge = g <= 64;
  dir = edge ? edgeDir : strongDir;
  diag = edge ? edgeDiag : strongDiag;
}

QON_LANE_FN QuietGapL(const SiteLanes& s, Lanes& gap) {
  Lanes a, b, e, f;
  Min2(a, s.ul, s.dr), Max2(b, s.ur, s.dl), Min2(e, s.ur, s.dl), Max2(f, s.ul, s.dr);
  Lanes g;
  Max2(g, a - b, e - f);
  gap = g > 0 ? (g < 255 ? g : 255) : 0;
}

QON_LANE_FN CascadeRBL(const SiteLanes& s, Lanes& dir, Lanes& diag, Lanes& gap) {
  Lanes mud, xud, mlr, xlr;
  Min2(mud, s.u, s.d), Max2(xud, s.u, s.d), Min2(mlr, s.l, s.r), Max2(xlr, s.l, s.r);
  Lanes g;
  Max2(g, mud - xlr, mlr - xud);
  Lanes pDir, pDiag, pGap;
  ByDiagonals(s, g, pDir, pDiag, pGap);
  Lanes qGap, e1, e2, v, w2, up1, down2, upV, downW;
  QuietGapL(s, qGap);
  Enclose(e1, mud, xud, s.l, s.r);
  Enclose(e2, mlr, xlr, s.u, s.d);
  Gap(v, s.u, s.r, s.d, s.l);
  Gap(w2, s.u, s.l, s.d, s.r);
  UpL(up1, e1), DownL(down2, e2), UpL(upV, v), DownL(downW, w2);
  const Lanes k1 = e1 >= 1, k2 = e2 >= 1;
  const Lanes qDir = k1 ? up1 : k2 ? down2 : 128;
  const Lanes qDiag = (k1 | k2) ? 128 : v >= 1 ? upV : w2 >= 1 ? downW : 128;
  const Lanes primary = g > 0;
  dir = primary ? pDir : qDir;
  diag = primary ? pDiag : qDiag;
  gap = primary ? pGap : qGap;
}

QON_LANE_FN CascadeGL(const SiteLanes& s, Lanes& dir, Lanes& diag, Lanes& gap) {
  Lanes lo, hi, t;
  Min2(lo, s.ul, s.ur), Min2(t, s.dl, s.dr), Min2(lo, lo, t);
  Max2(hi, s.ul, s.ur), Max2(t, s.dl, s.dr), Max2(hi, hi, t);
  Lanes g;
  Max2(g, lo - s.c, s.c - hi);
  Lanes pDir, pDiag, pGap;
  ByDiagonals(s, g, pDir, pDiag, pGap);
  Lanes qGap, mlo, mhi, alo, ahi, e1, e2, v, v2, up1, down2, upV, downV;
  QuietGapL(s, qGap);
  Min2(mlo, s.ul, s.c), Min2(mlo, mlo, s.dr), Max2(mhi, s.ul, s.c), Max2(mhi, mhi, s.dr);
  Min2(alo, s.ur, s.c), Min2(alo, alo, s.dl), Max2(ahi, s.ur, s.c), Max2(ahi, ahi, s.dl);
  Enclose(e1, mlo, mhi, s.ur, s.dl);
  Enclose(e2, alo, ahi, s.ul, s.dr);
  Gap(v, s.ul, s.dl, s.ur, s.dr);
  Gap(v2, s.ul, s.ur, s.dl, s.dr);
  UpL(up1, e1), DownL(down2, e2), UpL(upV, v), DownL(downV, v2);
  const Lanes k1 = e1 >= 1, k2 = e2 >= 1;
  const Lanes qDiag = k1 ? up1 : k2 ? down2 : 128;
  const Lanes qDir = (k1 | k2) ? 128 : v >= 1 ? upV : v2 >= 1 ? downV : 128;
  const Lanes primary = g > 0;
  dir = primary ? pDir : qDir;
  diag = primary ? pDiag : qDiag;
  gap = primary ? pGap : qGap;
}

// ThreadSanitizer builds take the baseline only: the load-time picker runs
// before the sanitizer's run time is up and crashes there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define QON_DIR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QON_DIR_CLONES
#endif

constexpr int32_t kLanes = 8;

// The judgement of the columns 1 .. w - 2 of row y, eight sites of one
// parity at a time; planes[row][channel][parity] hold the three rows'
// samples by column parity, column 2 k + parity at index k + 1; codes
// receive direction, diagonal and gap of column 2 m + parity at m.
QON_DIR_CLONES void JudgeInner(int32_t y, const int32_t* const (&planes)[3][3][2], int32_t pairs,
                               int32_t* const (&codes)[2][3]) {
  for (int32_t px = 0; px < 2; ++px) {
    const int32_t site = BayerSite(px, y);
    int32_t cv, ch, cd;
    switch (site) {
      case 0: cv = ch = 1, cd = 2; break;
      case 3: cv = ch = 1, cd = 0; break;
      case 1: cv = 0, ch = 2, cd = 1; break;
      default: cv = 2, ch = 0, cd = 1; break;
    }
    const int32_t own = BayerSiteChannel(site), q = 1 - px;
    // Column x - 1 and x + 1 (the other parity): index m + 1 - (1 - px) and m + 1 + px.
    const int32_t li = 1 - q, ri = 1 + px;
    const bool chroma = site == 0 || site == 3;
    for (int32_t m = 0; m < pairs; m += kLanes) {
      SiteLanes s;
      auto load = [m](Lanes& v, const int32_t* p) { std::memcpy(&v, p + m, sizeof v); };
      load(s.c, planes[1][own][px] + 1);
      load(s.u, planes[0][cv][px] + 1);
      load(s.d, planes[2][cv][px] + 1);
      load(s.l, planes[1][ch][q] + li);
      load(s.r, planes[1][ch][q] + ri);
      load(s.ul, planes[0][cd][q] + li);
      load(s.ur, planes[0][cd][q] + ri);
      load(s.dl, planes[2][cd][q] + li);
      load(s.dr, planes[2][cd][q] + ri);
      Lanes dir, diag, gap;
      if (chroma) CascadeRBL(s, dir, diag, gap);
      else CascadeGL(s, dir, diag, gap);
      std::memcpy(codes[px][0] + m, &dir, sizeof dir);
      std::memcpy(codes[px][1] + m, &diag, sizeof diag);
      std::memcpy(codes[px][2] + m, &gap, sizeof gap);
    }
  }
}

}  // namespace

int16_t QonFDevelopRD_DIR::JudgeDirectionLineRD(int32_t y, DirectionPixel* out, const uint16_t* const rows[5],
                                                int32_t w) {
  if (w < 8) {
    JudgePixels(y, out, rows, w, 0, w);
    return 0;
  }
  // Column 0 and the last column one at a time; the rest in lanes.
  JudgePixels(y, out, rows, w, 0, 1);
  JudgePixels(y, out, rows, w, w - 1, w);
  const int32_t pairs = (w + 1) / 2 + kLanes;
  const size_t planeInts = size_t(pairs) + 2;
  // Each thread's work memory, kept from line to line.
  thread_local std::vector<int32_t> work;
  try {
    work.resize(planeInts * 18 + size_t(pairs) * 6);
  } catch (...) {
    JudgePixels(y, out, rows, w, 1, w - 1);
    return 0;
  }
  int32_t* const mem = work.data();
  const int32_t* planes[3][3][2];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int q = 0; q < 2; ++q) {
        int32_t* p = mem + planeInts * size_t((r * 3 + c) * 2 + q);
        const uint16_t* row = rows[1 + r];
        int32_t k = 1;
        for (int32_t x = q; x < w; x += 2, ++k) p[k] = row[3 * x + c];
        // The lanes beyond the line read zeros.
        p[0] = 0;
        std::fill(p + k, p + planeInts, 0);
        planes[r][c][q] = p;
      }
  int32_t* codes[2][3];
  for (int q = 0; q < 2; ++q)
    for (int k = 0; k < 3; ++k) codes[q][k] = mem + planeInts * 18 + size_t(pairs) * size_t(q * 3 + k);
  JudgeInner(y, planes, pairs - kLanes, codes);
  for (int32_t x = 1; x < w - 1; ++x) {
    DirectionPixel p{};
    p.blue = rows[2][3 * x];
    p.green = rows[2][3 * x + 1];
    p.red = rows[2][3 * x + 2];
    const int32_t q = x & 1, m = x >> 1;
    p.direction = uint8_t(codes[q][0][m]);
    p.diagonal = uint8_t(codes[q][1][m]);
    p.gap = uint8_t(codes[q][2][m]);
    std::memcpy(out + x, &p, sizeof p);
  }
  return 0;
}
