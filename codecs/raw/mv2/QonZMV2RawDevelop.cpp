// MV2 develop object: kernels per pattern entry, for pixels and lines.
#include "codecs/raw/mv2/QonZMV2RawDevelop.h"

namespace {

// An index beyond its table takes kernel 0.
inline uint32_t Index(uint32_t k, uint32_t n) { return k < n ? k : 0; }

// Writes one output pixel: the sample itself goes to its own channel, the entry's low half picks
// the kernel for the first missing colour and its high half the second's. The fourth word is not
// touched.
inline void Develop(uint16_t* o, const QonZMV2Rows& r, int32_t phase, uint32_t entry, int32_t x) {
  const uint32_t a = entry & 0xFFFF, b = entry >> 16;
  const uint16_t v = r.row[2][x + 3];
  switch (phase) {
    // The row neighbours are phase 0 sites, hence channel 2 from the horizontal kernel; the column
    // neighbours are phase 3 and feed channel 0. Phase 2 swaps the two.
    case 1:
      o[1] = v;
      o[2] = MV2KernelsHorizontal[Index(a, kMV2GreenSiteKernels)](r, x);
      o[0] = MV2KernelsVertical[Index(b, kMV2GreenSiteKernels)](r, x);
      break;
    case 2:
      o[1] = v;
      o[0] = MV2KernelsHorizontal[Index(a, kMV2GreenSiteKernels)](r, x);
      o[2] = MV2KernelsVertical[Index(b, kMV2GreenSiteKernels)](r, x);
      break;
    case 3:
      o[0] = v;
      o[1] = MV2KernelsDirect[Index(a, kMV2DirectKernels)](r, x);
      o[2] = MV2KernelsDiagonal[Index(b, kMV2DirectKernels)](r, x);
      break;
    // Phase 0, and also any phase outside 0 to 3, such as the -1 or 4 to 11 that MV2PhaseAt can
    // return.
    default:
      o[2] = v;
      o[1] = MV2KernelsDirect[Index(a, kMV2DirectKernels)](r, x);
      o[0] = MV2KernelsDiagonal[Index(b, kMV2DirectKernels)](r, x);
      break;
  }
}

}  // namespace

// Gives the phase of the sites that supply the first (which 0) or second missing colour, in the
// order of an entry's halves. At phase 1 these are 0, along the row, and 3, along the column.
int32_t QonZMV2RawDevelop::SourcePhase(int32_t phase, int32_t which) const {
  static const int32_t kSources[4][2] = {{1, 3}, {0, 3}, {3, 0}, {2, 0}};
  const int32_t p = (phase >= 0 && phase < 4) ? phase : 0;
  return kSources[p][which != 0 ? 1 : 0];
}

// Has to agree with the arrays Develop picks for each phase; other phases count as non-green in
// both.
void QonZMV2RawDevelop::KernelCountsForPhase(int32_t phase, uint16_t counts[2]) const {
  const uint16_t n = (phase == 1 || phase == 2) ? kMV2GreenSiteKernels : kMV2DirectKernels;
  counts[0] = counts[1] = n;
}

void QonZMV2RawDevelop::DevelopPixel(uint16_t* out, const QonZMV2Rows& rows, int32_t phase, uint32_t entry,
                                     int32_t x) const {
  Develop(out, rows, phase, entry, x);
}

void QonZMV2RawDevelop::DevelopLine(uint16_t* out, const QonZMV2Rows& rows, int32_t phase, const uint32_t* entries,
                                    int32_t count, int32_t step) const {
  if (count < 1) return;
  if (step != 1) {
    // Entries and output are packed by i while the samples lie step apart: with step 2, i = 3
    // reads pixel 6, uses entry 3 and writes from word 12.
    for (int32_t i = 0; i < count; ++i) Develop(out + 4 * i, rows, MV2PhaseAt(phase, i * step), entries[i], i * step);
    return;
  }
  // With step 1 only two phases alternate along the line, so they are worked out once.
  const int32_t p0 = MV2PhaseAt(phase, 0), p1 = MV2PhaseAt(phase, 1);
  // Whole groups of four: a count of 10 gives 8 here and leaves pixels 8 and 9 to the last loop.
  const int32_t quads = count & ~3;
  int32_t x = 0;
  for (; x < quads; x += 4) {
    Develop(out + 4 * x, rows, p0, entries[x], x);
    Develop(out + 4 * x + 4, rows, p1, entries[x + 1], x + 1);
    Develop(out + 4 * x + 8, rows, p0, entries[x + 2], x + 2);
    Develop(out + 4 * x + 12, rows, p1, entries[x + 3], x + 3);
  }
  for (; x < count; ++x) Develop(out + 4 * x, rows, (x & 1) ? p1 : p0, entries[x], x);
}
