// The alternation (zipper) smoothing after the demosaic.
#include "imaging/QonFDevelopNR.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonE/demosaic/QonEDirectionJudge.h"
#include "imaging/QonFDevelop.h"

namespace {

// Channel numbers follow 0 blue, 1 green, 2 red throughout; anything other than 0 or 1 selects
// red, here and in Put.
[[gnu::always_inline]] inline uint16_t S(const DirectionPixel& p, int32_t c) { return c == 0 ? p.blue : c == 1 ? p.green : p.red; }
[[gnu::always_inline]] inline void Put(DirectionPixel& p, int32_t c, uint16_t v) { (c == 0 ? p.blue : c == 1 ? p.green : p.red) = v; }

// Marks set by the line pass survive into the window pass, so this test is also what keeps a pixel
// smoothed along its row from being smoothed again along its column.
[[gnu::always_inline]] inline bool Eligible(const DirectionPixel& p) {
  return p.flat == 0 && p.marks[0] == 0 && p.marks[1] == 0 && p.marks[2] == 0 && p.marks[3] == 0;
}

// Four pixels in a row along one direction (p-1, p, p+1, p+2).
using Four = const DirectionPixel* [4];

// Negative gaps count as 0, so a colour that does not alternate cannot cancel one that does: gaps
// of 20, -50 and 10 add up to 30.
[[gnu::always_inline]] inline int64_t AlternationGap3(const Four& q) {
  int64_t sum = 0;
  for (int32_t c = 0; c < 3; ++c)
    sum += std::max(0, AlternationGap(S(*q[0], c), S(*q[1], c), S(*q[2], c), S(*q[3], c)));
  return sum;
}

// Each colour of the centre smoothed (1, 2, 1) / 4 along the four.
[[gnu::always_inline]] inline void Smooth3(const Four& q, DirectionPixel& out) {
  // The fourth pixel takes part only in the gap test, not in the mean. Values 100, 200, 100 give
  // (100 + 400 + 100) / 4 = 150.
  for (int32_t c = 0; c < 3; ++c) Put(out, c, uint16_t((uint32_t(S(*q[0], c)) + 2u * S(*q[1], c) + S(*q[2], c)) / 4));
}

// A threshold for the 16-bit helpers: gaps never exceed 65535.
int32_t T32(int64_t t) { return int32_t(std::clamp<int64_t>(t, -(1 << 20), 1 << 20)); }

// One per-site block: the colour c of the four by rule (true: the (1, 2, 1)
// smoothing, false: the average across).
[[gnu::always_inline]] inline void Block(const Four& q, int32_t c, bool smooth121, int64_t t, DirectionPixel& out, uint8_t* mark) {
  const uint16_t a = S(*q[0], c), b = S(*q[1], c), cc = S(*q[2], c), d = S(*q[3], c);
  // The running diagonal thresholds are 64-bit and can grow along a wide line, so T32 limits them
  // before the 32-bit helpers see them.
  Put(out, c, smooth121 ? SmoothAlternation121(T32(t), a, b, cc, d, mark) : AverageAlternation(T32(t), a, b, cc, d, mark));
}

// The per-site step at a site: `across` is the colour the four's neighbours
// measured (averaged), `other` the second missing colour (smoothed).
[[gnu::always_inline]] inline void PerSite(const Four& q, int32_t across, int32_t other, int64_t t, DirectionPixel& out, uint8_t* mark) {
  // The two calls write different channels and both read the untouched input through q, so neither
  // sees the other's result. The colour measured at the site is not written at all.
  Block(q, other, true, t, out, mark);
  Block(q, across, false, t, out, mark);
}

// The blend step after a per-site smoothing that marked the pixel.
void Blend(const Four& q, int64_t t, DirectionPixel& out) {
  // The gap strength of the centre is the blend weight, so at 0 the per-site result stands.
  const int32_t g = q[1]->gap;
  if (g == 0) return;
  // The candidate starts as the unsmoothed centre. When the summed gap does not exceed t, the
  // blend therefore pulls the result back towards the input instead of towards a smoothed value.
  DirectionPixel cand = *q[1];
  if (AlternationGap3(q) > t) Smooth3(q, cand);
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t r = S(out, c), diff = int32_t(S(cand, c)) - r;
    // From 64 on, the weight 4 * g / 255 would exceed 1 and overshoot, so the candidate is taken
    // whole.
    if (g >= 64) {
      Put(out, c, S(cand, c));
    } else if (diff > 0) {
      // The step is rounded up, so even a difference of 1 moves the value. With g = 16 and diff =
      // 10 it is (640 + 254) / 255 = 3.
      Put(out, c, uint16_t(r + (4 * g * diff + 254) / 255));
    } else if (diff < 0) {
      // Mirrors the case above on positive numbers: with g = 16 and diff = -10 the value drops by
      // (254 + 640) / 255 = 3.
      Put(out, c, uint16_t(r - (254 - 4 * g * diff) / 255));
    }
  }
}

}  // namespace

int16_t QonFDevelopNR::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(NRParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopNR::SetDefaultParam(void* block) {
  if (!block) return 0;
  NRParam p{};
  p.mode = 3, p.threshold1 = 15, p.threshold2 = 15, p.carried = 255;
  // The caller's block is untyped memory, so it is filled by a byte copy that needs no alignment.
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFDevelopNR::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopNR::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (params) std::memcpy(&param_, params, sizeof param_);
  else SetDefaultParam(&param_);
  if (out) *out = *in;
  ResetRun();
  line_ = batchStart_ = batchEnd_ = 0;
  pending_ = 0;
  // One line is enough for the base class, because read_ and passed_ keep the rows of the window
  // here.
  if (const int16_t st = SetupBuffers(in, reader, 1)) return st;
  const int32_t w = in->width;
  // With batches of 64 lines the limit is reached at a width of 256; narrower lines are made on
  // one thread.
  threads_ = int64_t(w) * kBatch >= 16384 ? QonFDevelopRDWorkers::Threads() : 1;
  const int32_t bytes = w * int32_t(sizeof(DirectionPixel));
  // One line per thread, picked by slot in ProcessNextLine, so lines made at the same time never
  // share scratch memory.
  scratch_.reset(new (std::nothrow) DirectionPixel[size_t(w) * size_t(threads_)]);
  batch_.reset(new (std::nothrow) DirectionPixel[size_t(w) * kBatch]);
  // A batch of 64 lines starting at y needs rows y - 2 to y + 65, which is 68 rows and fits in the
  // 69 asked for.
  if (!scratch_ || !batch_ || !read_.Allocate(bytes, kBatch + 5, in->height) ||
      !passed_.Allocate(bytes, kBatch + 5, in->height)) {
    ResetRun();
    return kNoWorkLine;
  }
  return 0;
}

// Once batch_ is gone ProcessNextLine answers kFilterFailed, so a new Execute is needed before
// more lines can be made.
int16_t QonFDevelopNR::ResetRun() {
  read_.Release();
  passed_.Release();
  scratch_.reset();
  batch_.reset();
  return 0;
}

int16_t QonFDevelopNR::EndRun() {
  ResetRun();
  return QonFBuffer::EndRun();
}

void QonFDevelopNR::LinePass(const DirectionPixel* in, DirectionPixel* out, int32_t w, int32_t y, int32_t t,
                             bool allChannels) {
  if (w <= 0) return;
  // Copying first lets border pixels and skipped pixels pass unchanged. Since the loop reads only
  // in and writes only out, the two must be different lines.
  std::memcpy(out, in, sizeof(DirectionPixel) * size_t(w));
  // The four reach from x - 1 to x + 2, so the first pixel and the last two are never centres; a
  // line of 4 pixels has just x = 1.
  for (int32_t x = 1; x <= w - 3; ++x) {
    const DirectionPixel& p = in[x];
    // Code 128 favours neither direction: this pass takes codes up to 127 and the column pass
    // takes them from 129.
    if (!Eligible(p) || p.direction >= 128) continue;
    const Four q = {in + x - 1, in + x, in + x + 1, in + x + 2};
    // A strong gap switches to smoothing all three colours even in per-site mode.
    if (allChannels || p.gap >= 64) {
      if (AlternationGap3(q) > t) {
        Smooth3(q, out[x]);
        out[x].marks[0] = 1;
      }
      continue;
    }
    uint8_t mark = 0;
    switch (BayerSite(x, y)) {
      case 3: PerSite(q, 1, 0, t, out[x], &mark); break;  // red: green across, blue smoothed
      case 0: PerSite(q, 1, 2, t, out[x], &mark); break;  // blue
      case 1: PerSite(q, 2, 0, t, out[x], &mark); break;  // green on a red row: red beside
      default: PerSite(q, 0, 2, t, out[x], &mark); break;  // green on a blue row: blue beside
    }
    out[x].marks[0] = mark;
  }
}

void QonFDevelopNR::WindowPass(const DirectionPixel* const rows[5], DirectionPixel* out, int32_t y,
                               bool allChannels) const {
  const int32_t w = run_.width;
  const DirectionPixel* above = rows[1];
  const DirectionPixel* centre = rows[2];
  const DirectionPixel* below = rows[3];
  const DirectionPixel* below2 = rows[4];
  // As in LinePass, the copy carries every pixel that no branch below changes.
  std::memcpy(out, centre, sizeof(DirectionPixel) * size_t(std::max(w, 0)));
  if (w < 5) return;
  const int64_t t1 = param_.threshold1, t2 = param_.threshold2;
  // The running thresholds start afresh on each line, so a line's result does not depend on which
  // thread makes it or on the line before.
  int64_t r1 = t2, r2 = t2;
  for (int32_t x = 0; x < w; ++x) {
    const DirectionPixel& p = centre[x];
    DirectionPixel& o = out[x];
    // The diagonals reach two columns to either side, so the two border columns are left out.
    const bool t2on = t2 != kOff && x >= 2 && x <= w - 3;
    const int32_t site = BayerSite(x, y);
    const bool green = site == 1 || site == 2;
    const Four column = {above + x, centre + x, below + x, below2 + x};
    if (p.flat) {
      // Flat green sites let the thresholds decay too: with t2 = 15, a value of 100 falls to 50,
      // 25 and then stays at 15.
      if (!allChannels && green && t2on) r1 = std::max(r1 / 2, t2), r2 = std::max(r2 / 2, t2);
      continue;
    }
    if (Eligible(p) && p.direction >= 129) {
      if (allChannels) {
        if (AlternationGap3(column) > t1) {
          Smooth3(column, o);
          o.marks[1] = 1;
        }
        continue;
      }
      uint8_t mark = 0;
      switch (site) {
        case 3: PerSite(column, 1, 0, t1, o, &mark); break;  // red: green above and below
        case 0: PerSite(column, 1, 2, t1, o, &mark); break;
        case 1: PerSite(column, 0, 2, t1, o, &mark); break;  // blue above and below
        default: PerSite(column, 2, 0, t1, o, &mark); break;  // red above and below
      }
      // Blend also takes part of the measured colour from the candidate, which PerSite left alone.
      if (mark) Blend(column, t1, o);
      o.marks[1] = mark;
      continue;
    }
    if (!t2on) continue;
    // These pointers are formed only after the t2on test, since x - 2 and x + 2 must lie within
    // the line.
    const Four falling = {above + x - 1, centre + x, below + x + 1, below2 + x + 2};
    const Four rising = {above + x + 1, centre + x, below + x - 1, below2 + x - 2};
    if (allChannels) {
      if (p.marks[2] || p.marks[3]) continue;
      if (p.diagonal >= 129 && AlternationGap3(falling) > t2) {
        Smooth3(falling, o);
        o.marks[3] = 1;
      } else if (p.diagonal < 128 && AlternationGap3(rising) > t2) {
        Smooth3(rising, o);
        o.marks[2] = 1;
      }
      continue;
    }
    if (green) {
      // From a green site both diagonals meet only green sites, so the gap is taken from measured
      // values. Alternation raises the threshold and its absence halves it: from 15 a gap of 10
      // gives 55, then 27, then the floor of 15.
      auto follow = [t2](const Four& q, int64_t& r) {
        const int32_t g = AlternationGap(S(*q[0], 1), S(*q[1], 1), S(*q[2], 1), S(*q[3], 1));
        r = g > 0 ? r + 4 * int64_t(g) : std::max(r / 2, t2);
      };
      follow(falling, r1);
      follow(rising, r2);
      continue;
    }
    if (p.marks[2] || p.marks[3]) continue;
    // The diagonal neighbours of a red site measured blue and those of a blue site red; green is
    // then the other missing colour.
    const int32_t across = site == 3 ? 0 : 2;
    uint8_t mark = 0;
    if (p.diagonal >= 129) {
      PerSite(falling, across, 1, r1, o, &mark);
      if (mark) Blend(falling, r1, o);
      o.marks[3] = mark;
    } else if (p.diagonal < 128) {
      PerSite(rising, across, 1, r2, o, &mark);
      if (mark) Blend(rising, r2, o);
      o.marks[2] = mark;
    }
  }
}

void QonFDevelopNR::MakeLine(int32_t y, DirectionPixel* scratch, DirectionPixel* out) const {
  const int32_t w = run_.width, h = run_.height;
  // The window repeats the first row above the frame and the last below.
  const DirectionPixel* rows[5];
  // The rows come from passed_, so the window already sees line-passed pixels. For y = 0 they are
  // rows 0, 0, 0, 1 and 2.
  for (int32_t k = 0; k < 5; ++k)
    rows[k] = reinterpret_cast<const DirectionPixel*>(passed_.Row(std::clamp(y - 2 + k, 0, h - 1)));
  switch (param_.mode) {
    case 1:
      WindowPass(rows, out, y, false);
      break;
    case 2:
      WindowPass(rows, out, y, true);
      break;
    case 3:
      // The window result goes through scratch because LinePass must read neighbours it has not
      // yet changed. Pixels just marked by the window pass are then skipped.
      WindowPass(rows, scratch, y, false);
      LinePass(scratch, out, w, y, param_.threshold1, true);
      break;
    default:
      // Other modes still deliver the per-site line pass, as the row comes from passed_.
      std::memcpy(out, rows[2], sizeof(DirectionPixel) * size_t(std::max(w, 0)));
      break;
  }
}

int16_t QonFDevelopNR::ProcessNextLine(void* lineContext, void* outLine) {
  const int32_t y = line_, w = run_.width, h = run_.height;
  if (!batch_ || y >= h) return kFilterFailed;
  if (y >= batchEnd_) {
    // A read that failed while an earlier batch was filled answers the
    // line that needs its row; the next call reads the row again. Every
    // row read goes through the line pass, whatever the batch answers.
    int32_t end = y;
    // Remembers how many rows were there before, so only the newly read ones go through the line
    // pass.
    const int32_t from = read_.Read();
    const int16_t st = read_.ReadBatch(y, kBatch, reader_, lineContext, &pending_, &end);
    QonFDevelopRDWorkers::Run(read_.Read() - from, threads_, [&](int32_t i, int32_t) {
      const int32_t j = from + i;
      LinePass(reinterpret_cast<const DirectionPixel*>(read_.Row(j)),
               reinterpret_cast<DirectionPixel*>(passed_.Row(j)), w, j, param_.threshold1, param_.mode == 2);
    });
    // Returned only after the line pass: the next call starts from the new row count and would not
    // go back to rows left out here.
    if (st) return st;
    QonFDevelopRDWorkers::Run(end - y, threads_, [&](int32_t i, int32_t slot) {
      MakeLine(y + i, scratch_.get() + size_t(slot) * size_t(w), batch_.get() + size_t(i) * size_t(w));
    });
    batchStart_ = y, batchEnd_ = end;
  }
  std::memcpy(outLine, batch_.get() + size_t(y - batchStart_) * size_t(w), sizeof(DirectionPixel) * size_t(w));
  // Moves on only after success, so a failed line is asked for again under the same number.
  ++line_;
  return 0;
}
