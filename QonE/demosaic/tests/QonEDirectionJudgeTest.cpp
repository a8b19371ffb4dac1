// The direction judgements and PairGap on hand-made neighbourhoods.
#include <gtest/gtest.h>

#include "QonE/demosaic/QonEDirectionJudge.h"

namespace {

// Checks the two direction judges against a table of small neighbourhoods, and PairGap with direct
// calls. Each row holds a centre, its eight neighbours and the three expected outputs; the green
// flag picks the judge, and one loop runs them all.
struct JudgeCase {
  const char* what;
  bool green;  // JudgeDirectionG, else JudgeDirectionRB
  // Listed in the order the judges take them; rows are filled by position, so a swap here changes
  // every case.
  int32_t c, u, d, l, r, ul, ur, dl, dr;
  int32_t result;
  uint32_t diagonal, gap;
};

// Direction results centre on 128: rows 10 apart give 118, columns 80 apart give 208, and columns
// 1000 apart stop at 255.
const JudgeCase kCases[] = {
    {"RB, eight equal", false, 500, 500, 500, 500, 500, 500, 500, 500, 500, 128, 128, 0},
    {"G, eight equal", true, 500, 500, 500, 500, 500, 500, 500, 500, 500, 128, 128, 0},
    // g = 200, no column, row or diagonal gap: 128 + |400 - 600| - |400 - 200|.
    {"RB, strong, last formula 0", false, 200, 100, 100, 300, 300, 200, 200, 200, 200, 128, 128, 200},
    {"RB, strong, last formula clamped to 1", false, 1000, 100, 100, 300, 300, 200, 200, 200, 200, 1, 128, 200},
    {"RB, strong, columns 0 and 1000", false, 200, 100, 100, 300, 300, 0, 1000, 0, 1000, 255, 128, 200},
    {"RB, edge g 20, rows 10 apart", false, 7, 1000, 1010, 1030, 1040, 500, 500, 510, 510, 118, 128, 20},
    {"RB, edge g 20, main diagonal inside", false, 7, 1000, 1010, 1030, 1040, 500, 400, 600, 500, 128, 228, 20},
    {"RB, quiet, verticals inside horizontals", false, 7, 1000, 1100, 700, 1400, 500, 500, 500, 500, 255, 128, 0},
    {"RB, quiet, up and right above", false, 7, 1000, 500, 500, 1000, 500, 500, 500, 500, 128, 255, 0},
    {"RB, quiet, diagonal pairs 600 apart", false, 7, 1000, 1000, 1000, 1000, 900, 300, 300, 900, 128, 128, 255},
    {"G, strong, columns 80 apart", true, 1200, 300, 300, 500, 500, 1000, 1080, 1000, 1080, 208, 128, 120},
    // 128 + |2400 - 1000| - |2400 - 600| = -272, clamped to 1.
    {"G, strong, last formula", true, 1200, 300, 300, 500, 500, 1000, 1000, 1000, 1000, 1, 128, 200},
    {"G, quiet, main diagonal inside", true, 1000, 300, 300, 300, 300, 900, 600, 1100, 900, 128, 228, 0},
    {"G, quiet, columns 100 apart", true, 1000, 300, 300, 300, 300, 950, 1050, 950, 1050, 228, 128, 0},
};

TEST(QonEDirectionJudge, JudgementsOfHandMadeSites) {
  for (const JudgeCase& k : kCases) {
    SCOPED_TRACE(k.what);
    // No case expects 7, so an output the judge fails to write shows up as a mismatch.
    uint32_t diagonal = 7, gap = 7;
    const int32_t r = k.green ? JudgeDirectionG(&diagonal, &gap, k.c, k.u, k.d, k.l, k.r, k.ul, k.ur, k.dl, k.dr)
                              : JudgeDirectionRB(&diagonal, &gap, k.c, k.u, k.d, k.l, k.r, k.ul, k.ur, k.dl, k.dr);
    EXPECT_EQ(r, k.result);
    EXPECT_EQ(diagonal, k.diagonal);
    EXPECT_EQ(gap, k.gap);
  }
}

TEST(QonEDirectionJudge, PairGap) {
  // The arguments form two pairs, and the result is the distance between their ranges: 5 to 9 and
  // 1 to 3 lie 2 apart. Neither the order of the pairs nor that within them matters.
  EXPECT_EQ(PairGap(5, 9, 1, 3), 2);
  EXPECT_EQ(PairGap(1, 3, 5, 9), 2);
  EXPECT_EQ(PairGap(9, 5, 3, 1), 2);
  // For overlapping ranges only the sign is pinned down, not the value.
  EXPECT_LE(PairGap(1, 9, 5, 6), 0);
  EXPECT_LE(PairGap(2, 10, 5, 6), 0);
  EXPECT_LE(PairGap(4, 4, 4, 4), 0);
  // Full 16-bit range.
  EXPECT_EQ(PairGap(65535, 65535, 0, 0), 65535);
}

}  // namespace
