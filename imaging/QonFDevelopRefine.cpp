// Colour-difference refinement after the demosaic.
#include "imaging/QonFDevelopRefine.h"

#include <algorithm>
#include <cstring>

#include "imaging/QonFDevelop.h"

namespace {

// Recomputes the two interpolated colours of every pixel from colour differences in the rows
// above, at and below it. Execute decides between making lines one at a time and making them in
// batches on several threads; both ways go through RowsOf to find the three rows and RefineLine to
// compute the line. ProcessNextLine advances the window in either mode and then computes the line
// or copies the finished one. The batches work on the window's lines, so they are stopped before
// those lines are replaced or released.
int32_t Sample(const DirectionPixel& p, int32_t c) { return c == 0 ? p.blue : c == 1 ? p.green : p.red; }
void Put(DirectionPixel& p, int32_t c, int32_t v) {
  (c == 0 ? p.blue : c == 1 ? p.green : p.red) = uint16_t(std::clamp(v, 0, 65535));
}

}  // namespace

int16_t QonFDevelopRefine::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, 0};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopRefine::SetDefaultParam(void*) { return 0; }

int16_t QonFDevelopRefine::CheckBitsPerPixel(int32_t bits) { return bits == 112 ? 0 : kFilterBadFormat; }

int16_t QonFDevelopRefine::Execute(const FilterRunDescription* in, FilterRunDescription* out,
                                   FilterLineReader reader, const void*) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  if (out) *out = *in;
  line_ = 0;
  batches_.Stop();  // before the window's lines go
  // One thread means no batches: narrow lines and frames of a single row take the plain path with
  // a window of 3.
  const int32_t threads = in->width >= kThreadedWidth && in->height > 1 ? QonFDevelopMV0Workers::DefaultThreads() : 1;
  batched_ = threads > 1;
  if (const int16_t st = SetupBuffers(in, reader, batched_ ? QonFDevelopMV0Batches::WindowFor(kBatchLines) : 3))
    return st;
  // The callback only reads the window and writes its own out line, so no line depends on
  // another's result. If Start fails, batched_ turns false and the larger window is swapped for
  // one of 3 lines.
  if (batched_)
    batched_ = batches_.Start(kBatchLines, size_t(in->width) * sizeof(DirectionPixel), in->height, threads,
                              [this](uint8_t* const* win, int32_t n, int32_t wy, int32_t y, uint8_t* out, int32_t) {
                                const DirectionPixel* rows[3];
                                RowsOf(win, n, wy, y, rows);
                                RefineLine(y, reinterpret_cast<DirectionPixel*>(out), rows, run_.width);
                              });
  // Short of memory for the batches: one line at a time.
  if (!batched_ && windowSize_ != 3) return SetupBuffers(in, reader, 3);
  return 0;
}

void QonFDevelopRefine::RowsOf(uint8_t* const* win, int32_t n, int32_t wy, int32_t y,
                               const DirectionPixel* rows[3]) const {
  const int32_t h = run_.height;
  // Mirroring by two rows keeps the colour phase: above row 0 stands row 1, which measures the
  // same colours as row -1 would. A frame of one row uses row 0 three times.
  const int32_t up = y >= 1 ? y - 1 : std::min(y + 1, h - 1), down = y + 1 < h ? y + 1 : std::max(y - 1, 0);
  const int32_t at[3] = {up, y, down};
  // Slot n / 2 holds line wy. With n = 3 and y = wy = 0 the rows are 1, 0, 1 and the slots 2, 1,
  // 2.
  for (int32_t k = 0; k < 3; ++k)
    rows[k] = reinterpret_cast<const DirectionPixel*>(win[std::clamp(n / 2 + at[k] - wy, 0, n - 1)]);
}

int16_t QonFDevelopRefine::EndRun() {
  // Has to come before the base class ends the run, while the lines the threads may be reading
  // still exist.
  batches_.Stop();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopRefine::ProcessNextLine(void* lineContext, void* outLine) {
  uint8_t* win[kMaxWindow] = {};
  if (const int16_t st = GetLineWindow(lineContext, win)) return st;
  const int32_t y = line_, w = run_.width;
  // Counted only after the window has advanced, so a failed read leaves line_ on the same row.
  ++line_;
  if (!batched_ || y >= run_.height) {
    const DirectionPixel* rows[3];
    RowsOf(win, windowSize_, y, y, rows);
    RefineLine(y, static_cast<DirectionPixel*>(outLine), rows, w);
    return 0;
  }
  std::memcpy(outLine, batches_.Line(y, win, windowSize_), size_t(w) * sizeof(DirectionPixel));
  return 0;
}

void QonFDevelopRefine::RefineLine(int32_t y, DirectionPixel* out, const DirectionPixel* const rows[3], int32_t w) {
  // The 3 x 3 weights by kind: orthogonal, diagonal, vertical, horizontal.
  static constexpr int8_t kWeights[4][3][3] = {{{0, 2, 0}, {2, 0, 2}, {0, 2, 0}},
                                               {{1, 0, 1}, {0, 0, 0}, {1, 0, 1}},
                                               {{0, 2, 0}, {0, 0, 0}, {0, 2, 0}},
                                               {{0, 0, 0}, {2, 0, 2}, {0, 0, 0}}};
  // Columns beyond the line: the column on the other side, within the line.
  auto column = [w](int32_t c) { return std::clamp(c < 0 ? -c : c >= w ? 2 * (w - 1) - c : c, 0, w - 1); };
  for (int32_t x = 0; x < w; ++x) {
    DirectionPixel p;
    // Starting from the whole pixel carries its other bytes through to the output.
    std::memcpy(&p, rows[1] + x, sizeof p);
    const int32_t site = BayerSite(x, y);
    const int32_t o = BayerSiteChannel(site);
    const int32_t own = Sample(p, o);
    int32_t next[2];
    for (int32_t k = 0; k < 2; ++k) {
      // Visits the two colours not measured here, in the order the two Put calls below expect. At
      // a green site of kind 1 blue takes the vertical pair and red the horizontal one; at the
      // other green kind it is the reverse.
      const int32_t c = (o + 1 + k) % 3;
      int32_t kind;
      if (site == 0 || site == 3)
        kind = c == 1 ? 0 : 1;
      else  // the colour of the column (blue on red rows, red on blue rows) or of the row
        kind = (site == 1) == (c == 0) ? 2 : 3;
      int32_t sum = 0, weights = 0;
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t dc = 0; dc < 3; ++dc) {
          const int32_t wt = kWeights[kind][r][dc];
          if (wt <= 0) continue;
          const DirectionPixel& q = rows[r][column(x + dc - 1)];
          // At each neighbour used, c is the measured colour and o the interpolated one.
          sum += wt * (Sample(q, o) - Sample(q, c));
          weights += wt;
        }
      // Orthogonal differences of 100, 120, 80 and 100 with weight 2 sum to 800 over 8, so own =
      // 1000 gives 900. The weights add up to 8 or 4, never 0, because columns and rows beyond the
      // edge are replaced and not dropped.
      next[k] = own - sum / weights;
    }
    // The result can leave the 16-bit range where the differences are large; Put clamps it.
    Put(p, (o + 1) % 3, next[0]);
    Put(p, (o + 2) % 3, next[1]);
    // out must not be one of the input rows, or the next pixel would read this refined value as
    // its left neighbour.
    std::memcpy(out + x, &p, sizeof p);
  }
}
