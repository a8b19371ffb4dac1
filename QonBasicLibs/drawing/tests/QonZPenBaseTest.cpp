// The brush stamp of the base pen: composite rules on single pixels worked
// by hand, clipping, the repeated source and the dither's repeatability.
#include "QonBasicLibs/drawing/QonZPenBase.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "QonBasicLibs/colour/QonZThreadRandom.h"

namespace {

// Blue sits in the lowest byte and alpha in the highest, so Px(10, 20, 30, 1) is 0x011E140A. Tests
// that mask with 0xFFFFFF compare colour without alpha.
uint32_t Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// One source pixel s is stamped on one target pixel d with coverage a and gate g. The flag changed
// says whether a changed rectangle is expected, which is a separate matter from whether any byte
// of the target differs.
struct CompositeCase {
  uint8_t alt, mode;
  uint32_t s, d;
  uint8_t a, g;
  uint32_t expect;
  bool changed;
};

TEST(QonZPenBase, CompositeRulesOnOnePixel) {
  // In mode 0 the ordinary rules lower the target alpha as paint builds up, while the alternative
  // rules raise it. For the second alternative row, source alpha 200 at coverage 128 gives about
  // 100, and 100 + 100 * 155 / 255 gives alpha 161. Blue is then (200 * 100 + 10 * 60.8) / 161,
  // which is 128.
  const CompositeCase cases[] = {
      // Paint: nothing without coverage, source alpha or target alpha.
      {0, 0, Px(9, 9, 9, 255), Px(1, 2, 3, 255), 0, 255, Px(1, 2, 3, 255), false},
      {0, 0, Px(9, 9, 9, 0), Px(1, 2, 3, 255), 200, 255, Px(1, 2, 3, 255), false},
      {0, 0, Px(9, 9, 9, 255), Px(1, 2, 3, 0), 200, 255, Px(1, 2, 3, 0), false},
      // Gate 255 on a target at level 254: colour moves, alpha stays.
      {0, 0, Px(10, 20, 30, 255), Px(0, 0, 0, 1), 255, 255, Px(10, 20, 30, 1), true},
      {0, 0, Px(100, 0, 255, 255), Px(0, 0, 0, 1), 128, 255, Px(51, 0, 128, 1), true},
      // Level 100 already reaches gate 100.
      {0, 0, Px(255, 255, 255, 255), Px(0, 0, 0, 156), 200, 100, Px(0, 0, 0, 156), false},
      // New level equal to the gate, above it (coverage cut to 99), below it.
      {0, 0, Px(255, 255, 255, 255), Px(0, 0, 0, 255), 100, 100, Px(100, 100, 100, 156), true},
      {0, 0, Px(255, 255, 255, 255), Px(0, 0, 0, 255), 200, 100, Px(99, 99, 99, 156), true},
      {0, 0, Px(255, 255, 255, 255), Px(0, 0, 0, 255), 50, 200, Px(50, 50, 50, 205), true},
      // New level 254 under gate 255 is stored as alpha 1.
      {0, 0, Px(255, 255, 255, 255), Px(0, 0, 0, 2), 100, 255, Px(100, 100, 100, 1), true},
      // An alpha write alone is no change.
      {0, 0, Px(255, 255, 255, 255), Px(255, 255, 255, 255), 50, 200, Px(255, 255, 255, 205), false},
      // Mode 3 with an aligned source gates by the source alpha: g = 255 * 2 / 255 = 2 <= level 1... paints to 2.
      {0, 3, Px(255, 255, 255, 2), Px(0, 0, 0, 255), 255, 255, Px(1, 1, 1, 254), true},
      // Mode 1: alpha 255 - ceil(127 * 155 / 255) + 1, colour moved by 128.
      {0, 1, Px(255, 0, 0, 255), Px(0, 0, 0, 100), 128, 255, Px(128, 0, 0, 178), true},
      {0, 1, Px(255, 0, 0, 0), Px(0, 0, 0, 100), 128, 255, Px(0, 0, 0, 100), false},
      {0, 1, Px(255, 0, 0, 255), Px(0, 0, 0, 252), 255, 255, Px(255, 0, 0, 255), true},
      // Mode 2: only where the target has alpha, which is then cleared.
      {0, 2, Px(255, 255, 255, 255), Px(0, 0, 0, 9), 255, 255, Px(255, 255, 255, 0), true},
      {0, 2, Px(255, 255, 255, 255), Px(0, 0, 0, 0), 255, 255, Px(0, 0, 0, 0), false},
      {0, 2, Px(7, 7, 7, 255), Px(7, 7, 7, 9), 255, 255, Px(7, 7, 7, 0), true},
      // Alternative rules: over-composite, its gate, mode 1 and modes 2 and 3.
      {1, 0, Px(200, 100, 0, 255), Px(0, 0, 0, 0), 255, 255, Px(199, 99, 0, 255), true},
      {1, 0, Px(200, 100, 0, 200), Px(10, 20, 30, 100), 128, 255, Px(128, 69, 11, 161), true},
      {1, 0, Px(200, 100, 0, 200), Px(10, 20, 30, 200), 128, 100, Px(10, 20, 30, 200), false},
      {1, 1, Px(255, 255, 255, 255), Px(0, 0, 0, 0), 128, 255, Px(128, 128, 128, 128), true},
      {1, 2, Px(255, 255, 255, 255), Px(0, 0, 0, 9), 255, 255, Px(0, 0, 0, 9), false},
      {1, 3, Px(255, 255, 255, 255), Px(0, 0, 0, 9), 255, 255, Px(0, 0, 0, 9), false},
  };
  int n = 0;
  for (const CompositeCase& c : cases) {
    // The running number identifies the failing row, as the rows have no names.
    SCOPED_TRACE(n++);
    QonZPenBase pen;
    pen.Reset();
    // Local copies are needed because the pen paints straight into the target it is given, and the
    // case table is const.
    uint32_t target = c.d, source = c.s;
    // Coverage goes in the low byte of a mask entry and the gate in the high byte: coverage 200
    // with gate 100 gives 0x64C8.
    const uint16_t mask = uint16_t(c.g << 8 | c.a);
    pen.SetDrawTarget(&target, 1, 1);
    pen.SetSourceImage(&source, 1, 1, 0, 0, 0, c.mode);
    pen.SetBrushMask(&mask, 1, 1, QonZRect(0, 0, 1, 1));
    pen.SetAltComposite(c.alt);
    // A non-default start value shows that DrawAt empties the rectangle when nothing changes,
    // instead of leaving it as it was.
    QonZRect changed(9, 9, 9, 9);
    EXPECT_EQ(pen.DrawAt(0, 0, &changed), 0);
    EXPECT_EQ(target, c.expect);
    // The rectangle follows the colour bytes. A row whose alpha alone moves from 255 to 205 still
    // expects an empty one.
    EXPECT_EQ(changed, c.changed ? QonZRect(0, 0, 1, 1) : QonZRect());
  }
}

TEST(QonZPenBase, ResetRestartsTheRandomSequence) {
  QonZPenBase pen;
  pen.Reset();
  // No pen is passed here, so Reset must have restarted the generator state that this free
  // function reads. Fixed values pin the sequence, on which the dither's repeatability depends.
  EXPECT_EQ(QonZThreadRandomNext(), 38);
  EXPECT_EQ(QonZThreadRandomNext(), 7719);
  EXPECT_EQ(QonZThreadRandomNext(), 21238);
}

// A 5 x 5 full brush painting white through a repeated pattern.
struct Stamp {
  // DrawAt receives no buffers, so the pen holds on to the addresses of target and mask. Both are
  // declared before pen, which makes them exist before it is set up and outlive it; resizing
  // either would leave the pen with a stale address.
  std::vector<uint32_t> target = std::vector<uint32_t>(8 * 6, Px(0, 0, 0, 255));
  // 0xFFFF means coverage 255 and gate 255 in all 25 cells, so every cell paints at full strength.
  std::vector<uint16_t> mask = std::vector<uint16_t>(25, 0xFFFF);
  QonZPenBase pen;
  Stamp(const uint32_t* source, int32_t sw, int32_t sh, uint8_t repeat, uint8_t density = 255) {
    pen.Reset();
    pen.SetDrawTarget(target.data(), 8, 6);
    pen.SetSourceImage(source, sw, sh, 0, 0, repeat, 0);
    pen.SetBrushMask(mask.data(), 5, 5, QonZRect(-10, -10, 10, 10));
    pen.SetDensity(density);
  }
};

// The 5 x 5 brush is centred on the draw point and reaches two pixels to each side. At (7, 5) it
// spans columns 5 to 9 and rows 3 to 7, which the 8 x 6 target cuts to (5, 3, 8, 6). Without
// repeat, the 1 x 1 source follows the draw point, so just that pixel is painted.
TEST(QonZPenBase, ChangedRectanglesAreClippedToTargetAndSource) {
  const uint32_t white = Px(255, 255, 255, 255);
  struct Case {
    int32_t x, y;
    uint8_t repeat;
    QonZRect expect;
  } cases[] = {
      {0, 0, 1, QonZRect(0, 0, 3, 3)},     {7, 5, 1, QonZRect(5, 3, 8, 6)},
      {-3, 2, 1, QonZRect()},              {20, 20, 1, QonZRect()},
      {4, 2, 1, QonZRect(2, 0, 7, 5)},     {2, 2, 0, QonZRect(2, 2, 3, 3)},  // aligned 1 x 1 source
      {0, 0, 0, QonZRect(0, 0, 1, 1)},     {-1, -1, 0, QonZRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.y);
    Stamp s(&white, 1, 1, c.repeat);
    QonZRect changed;
    s.pen.DrawAt(c.x, c.y, &changed);
    EXPECT_EQ(changed, c.expect);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        // Comparing each pixel with the rectangle checks both directions: nothing outside is
        // painted and nothing inside is missed.
        const bool inside = x >= c.expect.left && x < c.expect.right && y >= c.expect.top && y < c.expect.bottom;
        EXPECT_EQ(inside, (s.target[y * 8 + x] & 0xFFFFFF) == 0xFFFFFFu) << x << "," << y;
      }
  }
}

TEST(QonZPenBase, RepeatedPatternWrapsAndEmptyPatternDrawsNothing) {
  const uint32_t pattern[2] = {Px(10, 10, 10, 255), Px(200, 200, 200, 255)};
  Stamp s(pattern, 2, 1, 1);
  // Replaces the source set by the constructor with the same pattern shifted by -3, so that the
  // first columns need a negative index wrapped.
  s.pen.SetSourceImage(pattern, 2, 1, -3, 0, 1, 0);
  QonZRect changed;
  s.pen.DrawAt(2, 2, &changed);
  // Column 0 maps to index -3, which must wrap to 1 and give 200. The C++ remainder of -3 by 2 is
  // -1, still unequal to 0, so the test expression picks 200 as well.
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(s.target[1 * 8 + x] & 0xFF, ((x - 3) % 2 == 0) ? 10u : 200u) << x;
  Stamp empty(pattern, 0, 1, 1);
  // Wrapping by a width of 0 would divide by zero, so the pen has to leave before it looks up a
  // pattern pixel. The rectangle still holds the previous stamp's result and must be emptied.
  empty.pen.DrawAt(2, 2, &changed);
  EXPECT_EQ(changed, QonZRect());
  for (uint32_t v : empty.target) EXPECT_EQ(v, Px(0, 0, 0, 255));
}

TEST(QonZPenBase, DitherRepeatsAfterResetAndDensityZeroDropsAll) {
  const uint32_t white = Px(255, 255, 255, 255);
  Stamp a(&white, 1, 1, 1, 128), b(&white, 1, 1, 1, 128), none(&white, 1, 1, 1, 0);
  for (int32_t x = 0; x < 8; x += 2) a.pen.DrawAt(x, 3, nullptr);
  // The random state is shared by the pens on this thread and has been advanced by the four stamps
  // of a. Restarting it here, after those stamps, lets b draw the same numbers; the Reset in its
  // constructor came too early for that.
  b.pen.Reset();
  b.pen.SetDrawTarget(b.target.data(), 8, 6);
  b.pen.SetSourceImage(&white, 1, 1, 0, 0, 1, 0);
  // This rectangle differs from the one the constructor passes, and the two targets are still
  // expected to match.
  b.pen.SetBrushMask(b.mask.data(), 5, 5, QonZRect(0, 0, 5, 5));
  b.pen.SetDensity(128);
  for (int32_t x = 0; x < 8; x += 2) b.pen.DrawAt(x, 3, nullptr);
  EXPECT_EQ(a.target, b.target);
  // Guards against an empty success, where both targets match because neither was painted.
  EXPECT_NE(a.target, std::vector<uint32_t>(48, Px(0, 0, 0, 255)));
  QonZRect changed;
  none.pen.DrawAt(3, 3, &changed);
  EXPECT_EQ(changed, QonZRect());
}

TEST(QonZPenBase, StampsAllAroundASmallTargetStayInside) {
  std::vector<uint16_t> mask(7 * 5);
  // The products run up to 1258, or 0x04EA, so coverage varies widely while the gates stay between
  // 0 and 4.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint16_t((i * 37) & 0xFFFF);
  std::vector<uint32_t> source(4 * 3, Px(50, 60, 70, 200));
  for (uint8_t alt = 0; alt < 2; ++alt)
    for (uint8_t mode = 0; mode < 4; ++mode)
      for (uint8_t repeat = 0; repeat < 2; ++repeat) {
        // Sized exactly to 5 x 4, so a row or column missed by the clipping would fall outside the
        // pixels of this target.
        std::vector<uint32_t> target(5 * 4, Px(1, 2, 3, 128));
        QonZPenBase pen;
        pen.Reset();
        pen.SetDrawTarget(target.data(), 5, 4);
        pen.SetSourceImage(source.data(), 4, 3, 1, 1, repeat, mode);
        pen.SetBrushMask(mask.data(), 7, 5, QonZRect(0, 0, 7, 5));
        pen.SetAltComposite(alt);
        pen.SetDensity(200);
        // The range puts the 7 x 5 brush wholly beyond each side of the target as well as across
        // each edge and corner. At x = -8 it covers columns -11 to -5, and at x = 12 columns 9 to
        // 15.
        for (int32_t y = -6; y < 10; ++y)
          for (int32_t x = -8; x < 13; ++x) {
            QonZRect changed;
            pen.DrawAt(x, y, &changed);
            if (!changed.IsEmpty()) {
              EXPECT_GE(changed.left, 0);
              EXPECT_GE(changed.top, 0);
              EXPECT_LE(changed.right, 5);
              EXPECT_LE(changed.bottom, 4);
            }
          }
      }
}

}  // namespace
