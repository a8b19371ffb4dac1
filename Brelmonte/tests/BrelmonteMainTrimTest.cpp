// Trimming: the drag geometry of the handles (minimum size, aspect line,
// moves against the limit, turning), the panel's ratio edits, the mode and
// storing the rectangle into the frame's parameter file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/tests/BrelmonteMainToolsDouble.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

namespace {

// Runs one drag through CalcTrimingRect and returns the rectangle it writes. The drag is in window
// pixels and the rectangles in image pixels; the zero offsets leave scale as the only conversion.
// k is height over width and matters only when fixed is true.
QonZRect Calc(int32_t dx, int32_t dy, const QonZRect& r, int32_t handle, const QonZRect& limit, bool fixed = false,
              double k = 1.0, double scale = 1.0) {
  QonZScaleOffset t;
  t.SetXY(scale, 0, 0);
  QonZRect out;
  BrelmonteMain::CalcTrimingRect(&out, dx, dy, t, r, handle, limit, fixed, k);
  return out;
}

// Each case drags one handle far beyond where it may go, so the result shows the clamp and not the
// drag. Handles 0 to 3 are the corners left-top, right-top, right-bottom and left-bottom; in these
// cases 6 moves the top edge and 9 the left edge.
TEST(BrelmonteMainTrim, CornerDraggedPastTheOppositeCornerStopsAtTheMinimum) {
  struct Case {
    QonZRect limit, rect;
    int32_t handle, dx, dy;
    double scale;
    QonZRect want;
  };
  // In the first case the left edge would go to 100 + 2000, but stops at 500 - 200 = 300, and the
  // top stops at 400 - 200 = 200. The opposite corner (500, 400) stays put. In the small limit a
  // fifth would be 12 x 10, so the floor of 16 applies: 60 - 16 = 44 and 50 - 16 = 34.
  const Case cases[] = {
      // A fifth of a 1000 x 1000 limit is 200.
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 0, 2000, 2000, 1.0, {300, 200, 500, 400}},
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 2, -2000, -2000, 1.0, {100, 100, 300, 300}},
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 1, -2000, 2000, 1.0, {100, 200, 300, 400}},
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 3, 2000, -2000, 1.0, {300, 100, 500, 300}},
      // A small limit: 16 pixels; window pixels are halved at scale 2.
      {{0, 0, 60, 50}, {0, 0, 60, 50}, 0, 200, 200, 2.0, {44, 34, 60, 50}},
      // An edge keeps the plain minimum from the opposite edge.
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 6, 0, 900, 1.0, {100, 200, 500, 400}},
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 9, 900, 0, 1.0, {300, 100, 500, 400}},
      // Past the limit the corner is cut.
      {{0, 0, 1000, 1000}, {100, 100, 500, 400}, 2, 5000, 5000, 1.0, {100, 100, 1000, 1000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Calc(c.dx, c.dy, c.rect, c.handle, c.limit, false, 1.0, c.scale), c.want) << "handle " << c.handle;
  }
}

// A move clamps the position and never the size, which is 300 x 200 here. With dx = 5000 the right
// edge stops at 1000, so the left becomes 700; with dy = 900 the bottom stops at 800, so the top
// becomes 600. The axes are clamped independently, as the case with both out of range shows.
TEST(BrelmonteMainTrim, MoveAgainstTheLimitKeepsTheSize) {
  const QonZRect limit(0, 0, 1000, 800);
  const QonZRect r(100, 100, 400, 300);
  struct Case {
    int32_t dx, dy;
    QonZRect want;
  };
  const Case cases[] = {{-500, 0, {0, 100, 300, 300}},   {5000, 0, {700, 100, 1000, 300}},
                        {0, -500, {100, 0, 400, 200}},   {0, 900, {100, 600, 400, 800}},
                        {-9999, 9999, {0, 600, 300, 800}}, {50, 60, {150, 160, 450, 360}}};
  for (const Case& c : cases) EXPECT_EQ(Calc(c.dx, c.dy, r, BrelmonteMain::kTrimMove, limit), c.want) << c.dx;
}

// Turning swaps width and height about the centre: 300 x 200 at (500, 500) becomes 200 x 300. The
// drag distances are passed as zero.
TEST(BrelmonteMainTrim, TurningKeepsTheCentreAndShrinksSymmetricallyAtAnEdge) {
  const QonZRect limit(0, 0, 1000, 1000);
  EXPECT_EQ(Calc(0, 0, {350, 400, 650, 600}, BrelmonteMain::kTrimTurn, limit), QonZRect(400, 350, 600, 650));
  // Centred at (500, 120): 150 above the centre does not fit; the turned
  // rectangle keeps 2:3 about the same centre.
  const QonZRect near = Calc(0, 0, {350, 20, 650, 220}, BrelmonteMain::kTrimTurn, limit);
  // Only 120 pixels lie above the centre, so the height is limited to 2 x 120 = 240 and the width
  // follows as 240 x 2/3 = 160. Shifting the rectangle down instead would keep the size but lose
  // the centre.
  EXPECT_EQ(near, QonZRect(420, 0, 580, 240));
  EXPECT_EQ((near.left + near.right) / 2, 500);
  EXPECT_EQ((near.top + near.bottom) / 2, 120);
}

TEST(BrelmonteMainTrim, ApplyingTheAspectAndAnAspectThatIsNoNumberIsFree) {
  const QonZRect limit(0, 0, 1000, 1000);
  const QonZRect r(100, 100, 500, 500);
  // 3:2 (k = 2/3): 400 x 400 becomes 400 x 267 about the centre.
  EXPECT_EQ(Calc(0, 0, r, BrelmonteMain::kTrimApplyAspect, limit, true, 2.0 / 3.0), QonZRect(100, 167, 500, 434));
  // NaN compares false with everything, so a plain "k <= 0" test would let it through, and
  // infinity is positive. All four values must therefore be treated as no aspect: applying leaves
  // the rectangle alone, and a corner drag acts as if fixed were false.
  const double bad[] = {0.0, -1.5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (double k : bad) {
    EXPECT_EQ(Calc(0, 0, r, BrelmonteMain::kTrimApplyAspect, limit, true, k), r) << k;
    EXPECT_EQ(Calc(-30, 70, r, 0, limit, true, k), Calc(-30, 70, r, 0, limit, false, 1.0)) << k;
  }
}

// The corner rule against a python3 model: for every corner and drag with
// a fixed 3:2 aspect, the dragged corner lies on the aspect line through
// the fixed corner and the rectangle is the smaller of the two candidates.
TEST(BrelmonteMainTrim, FixedAspectCornerDragsAgreeWithAModelOfTheLineRule) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  const QonZRect limit(0, 0, 1200, 900);
  const QonZRect r(300, 200, 900, 600);
  const double k = 2.0 / 3.0;
  const int32_t drags[][2] = {{0, 0}, {-100, -20}, {-20, -100}, {150, 40}, {37, -81}, {-700, -700}, {900, 900},
                              {5, 3},  {-333, 10}, {250, 250}, {-1, -1}, {61, -200}};
  // The model reads the same handle and drag sequence that fills ours, one line per case, so
  // output line i belongs to ours[i]. Changing the loop order must keep both in step.
  std::ostringstream in;
  std::vector<QonZRect> ours;
  for (int32_t h = 0; h < 4; ++h)
    for (const auto& d : drags) {
      in << h << ' ' << d[0] << ' ' << d[1] << '\n';
      ours.push_back(Calc(d[0], d[1], r, h, limit, true, k));
    }
  // The aspect line is y = s * x + c through the fixed corner, in exact fractions. For handle 0
  // dragged by (-100, -20) the corner is (200, 180); the line has x = 270 at y = 180, which is
  // nearer the fixed corner, so x becomes 270 and the result is 630 x 420. For (-20, -100) the
  // corner is (280, 100), x is kept and y becomes 186, giving 620 x 414.
  const std::string model = R"PY(
import math, sys
from fractions import Fraction as F
L, T, R, B = 0, 0, 1200, 900
rect = [300, 200, 900, 600]
k = F(2, 3)
def trunc(v): return int(v)  # towards zero
for line in open(sys.argv[1]):
    h, dx, dy = map(int, line.split())
    l, t, r, b = rect
    # dragged corner, fixed corner, slope sign, directions
    g = {0: (l, t, r, b, 1, -1, -1), 1: (r, t, l, b, -1, 1, -1),
         2: (r, b, l, t, 1, 1, 1), 3: (l, b, r, t, -1, -1, 1)}[h]
    x, y, x0, y0, sg, sx, sy = g
    s = k * sg
    c = y0 - s * x0
    mw, mh = max(16, (R - L) // 5), max(16, (B - T) // 5)
    mw2 = abs(x0 - trunc((y0 + mh * sy - c) / s))
    mh2 = abs(y0 - trunc((x0 + mw * sx) * s + c))
    mw, mh = max(mw, mw2), max(mh, mh2)
    x, y = x + dx, y + dy
    x = min(x, x0 - mw) if sx < 0 else max(x, x0 + mw)
    y = min(y, y0 - mh) if sy < 0 else max(y, y0 + mh)
    x = min(max(x, L), R)
    y = min(max(y, T), B)
    X = math.floor((y - c) / s)
    X2 = math.ceil(float((y - c) / s) + 0.9 / float(s) - 1e-10)
    lo, hi = min(X, X2), max(X, X2)
    if not (lo <= x <= hi):
        if abs(x - x0) > abs((y - c) / s - x0):
            x = X
        else:
            y = trunc(s * x + c)
    if h in (0, 3): l = x
    else: r = x
    if h in (0, 1): t = y
    else: b = y
    print(l, t, r, b)
)PY";
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the tool starts.
    std::ofstream(dir + "/model.py") << model;
    std::ofstream(dir + "/drags.txt") << in.str();
  }
  ASSERT_TRUE(qontest::RunTool({QON_TEST_PYTHON, dir + "/model.py", dir + "/drags.txt"}, dir + "/out.txt"));
  std::ifstream out(dir + "/out.txt");
  for (size_t i = 0; i < ours.size(); ++i) {
    QonZRect want;
    ASSERT_TRUE(out >> want.left >> want.top >> want.right >> want.bottom) << i;
    EXPECT_EQ(ours[i], want) << "case " << i;
    // On the line within a pixel, inside the limit, the fixed corner kept.
    const QonZRect& o = ours[i];
    // One pixel of rounding in the width shifts the ideal height by k, and the height's own
    // rounding adds up to one more, hence 1 + k.
    EXPECT_LE(std::fabs(o.Height() - o.Width() * k), 1.0 + k) << i;
    EXPECT_TRUE(o.left >= limit.left && o.top >= limit.top && o.right <= limit.right && o.bottom <= limit.bottom);
    // The cases run drag by drag within each handle, 12 drags apiece, so case 30 is handle 2 with
    // drag 6.
    const int32_t h = int32_t(i / (sizeof drags / sizeof drags[0]));
    if (h == 0) {
      EXPECT_EQ(o.right, r.right);
      EXPECT_EQ(o.bottom, r.bottom);
    }
    if (h == 2) {
      EXPECT_EQ(o.left, r.left);
      EXPECT_EQ(o.top, r.top);
    }
    // The smaller candidate: never outside the free drag's rectangle.
    const auto fd = drags[i % (sizeof drags / sizeof drags[0])];
    // The minimum here is 240 x 180, a fifth of the limit. At 3:2 a height of 180 needs a width of
    // 270, so the aspect raises the width's minimum; below that size the fixed result may be
    // larger than the free one.
    const QonZRect free = Calc(fd[0], fd[1], r, h, limit, false);
    // (Above the aspect's minimum of 270 x 180, which the free drag may undercut.)
    if (free.Width() >= 270 && free.Height() >= 180) {
      EXPECT_LE(o.Width(), free.Width() + 1) << i;
      EXPECT_LE(o.Height(), free.Height() + 1) << i;
    } else {
      EXPECT_TRUE(o.Width() == 270 || o.Height() == 180) << i;
    }
  }
  std::filesystem::remove_all(dir);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need frames get a
// fixture with its own name.
class BrelmonteMainTrimFrame : public breltools::ToolsTest {};

// Layer mode 12 is the trimming mode and 0 the normal one. The fourth component of the blend
// colour follows it, 192 while trimming and 255 outside.
TEST_F(BrelmonteMainTrimFrame, TrimmingIsAvailableAndTogglesTheMode) {
  OpenRaw({"a.nef"}, 320, 240);
  ShowPreview();
  EXPECT_TRUE(m->IsTrimmingAvailable());
  ASSERT_EQ(m->ToggleTrimmingMode(0), 0);
  EXPECT_EQ(m->GetLayerMode(), 12);
  EXPECT_EQ(m->GetTrimBlendColour()[3], 192);
  BrelmonteAreaSelect* area = m->GetAreaSelectLayer();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->IsVisible());
  // Argument 5 never leaves; any other does.
  m->ToggleTrimmingMode(5);
  EXPECT_EQ(m->GetLayerMode(), 12);
  m->ToggleTrimmingMode(0);
  EXPECT_EQ(m->GetLayerMode(), 0);
  EXPECT_EQ(m->GetTrimBlendColour()[3], 255);
}

// The side just typed wins and the other is adjusted, so the same 12:1 ratio ends differently
// depending on which field changed. Typing x = 12 raises y to 3, since 12 / 5 = 2.4 is rounded up;
// typing y = 1 lowers x to 5.
TEST_F(BrelmonteMainTrimFrame, RatioEditsAreHeldAtFiveToOne) {
  OpenRaw({"a.nef"}, 320, 240);
  ShowPreview();
  ASSERT_EQ(m->ToggleTrimmingMode(0), 0);
  BrelmonteMain::TrimInfo info = m->GetTrimInfo();
  info.aspectType = 2;
  info.ratioX = 3;
  info.ratioY = 1;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  // x typed as 12 while y is 1: y follows.
  info = m->GetTrimInfo();
  info.ratioX = 12;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  EXPECT_EQ(m->GetTrimInfo().ratioX, 12);
  EXPECT_EQ(m->GetTrimInfo().ratioY, 3);
  // y typed as 1 while x is 12: x follows.
  info = m->GetTrimInfo();
  info.ratioY = 1;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  EXPECT_EQ(m->GetTrimInfo().ratioX, 5);
  EXPECT_EQ(m->GetTrimInfo().ratioY, 1);
  // The adjusted ratio and the aspect type also reach the environment, not only the panel's info.
  EXPECT_EQ(m->GetEnvironment().TrimRateX, 5);
  EXPECT_EQ(m->GetEnvironment().TrimTypeIndex, 2);
}

TEST_F(BrelmonteMainTrimFrame, PanelEditsMoveAndResizeTheStoredRectangle) {
  OpenRaw({"a.nef"}, 320, 240);
  ShowPreview();
  ASSERT_EQ(m->ToggleTrimmingMode(0), 0);
  BrelmonteMain::TrimInfo info = m->GetTrimInfo();
  // Size and position are edited in separate steps, each from freshly read info, so that every
  // call changes one thing.
  info.width = 100;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  info = m->GetTrimInfo();
  info.height = 80;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  info = m->GetTrimInfo();
  info.x += 30;
  info.y += 20;
  ASSERT_EQ(m->SetTrimInfo(info), 0);
  QonZRect stored;
  m->GetFileData(0)->GetOutputRect(&stored);
  EXPECT_EQ(stored.Width(), 100);
  EXPECT_EQ(stored.Height(), 80);
  EXPECT_EQ(stored, m->GetTrimInfo().rect);
  // The valid rectangle's left cancels out on both sides: the panel's x must equal the stored left
  // edge itself.
  EXPECT_EQ(stored.left - m->GetTrimInfo().valid.left, m->GetTrimInfo().x - m->GetTrimInfo().valid.left);
}

TEST_F(BrelmonteMainTrimFrame, TheWholeValidRectangleStoresNoTrimming) {
  OpenRaw({"a.nef"}, 320, 240);
  ShowPreview();
  BrelmonteFileData* r = m->GetFileData(0);
  QonZRect valid;
  r->GetMainImageValidRect(&valid, false);
  ASSERT_FALSE(valid.IsEmpty());
  qonfd::SetDebugFlag(1);  // plain parameter text
  // A real part is stored and written first, so that the missing OUTPUTRECT later shows an entry
  // removed and not one that was never written.
  const QonZRect part(valid.left + 10, valid.top + 8, valid.left + 110, valid.top + 88);
  ASSERT_EQ(m->SetTrimingRect(&part), 0);
  ASSERT_GE(r->WriteDevelopParam(), 0);
  EXPECT_NE(ReadText("a.mvd").find("OUTPUTRECT"), std::string::npos);
  ASSERT_EQ(m->SetTrimingRect(&valid), 0);
  ASSERT_GE(r->WriteDevelopParam(), 0);
  EXPECT_EQ(ReadText("a.mvd").find("OUTPUTRECT"), std::string::npos);
  QonGDevelopParam reread;
  // ReadText gives an empty string for a file it cannot open, so this successful read also proves
  // that the parameter file is still there without the entry.
  ASSERT_EQ(reread.ReadFile(Spec("a.mvd")), 0);
  EXPECT_TRUE(reread.outputRect.IsEmpty());
}

// Function 80: nothing selected refuses; the current frame alone selected
// is reset through function 74; several selected all lose their trimming.
TEST_F(BrelmonteMainTrimFrame, ResettingTheSelectedFramesRemovesTheirTrimming) {
  OpenRaw({"a.nef", "b.nef", "c.nef"}, 320, 240);
  ShowPreview();
  // An unset output rectangle is all zeros; any other value counts as trimmed.
  const auto trimmed = [this](int32_t i) {
    QonZRect r;
    m->GetFileData(i)->GetOutputRect(&r);
    return !(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
  };
  for (int32_t i = 0; i < 3; ++i) {
    BrelmonteFileData* r = m->GetFileData(i);
    QonZRect valid;
    r->GetMainImageValidRect(&valid, false);
    const int32_t ltrb[4] = {valid.left + 10, valid.top + 8, valid.left + 110, valid.top + 88};
    // The rectangle is set on a copy of each record's parameters and stored back, which trims
    // frames 1 and 2 without making them current.
    QonGDevelopParam copy(*r->GetDevelopParam());
    ASSERT_EQ(copy.SetOutputRect(ltrb), 0);
    ASSERT_EQ(r->SetDevelopParam(&copy), 0);
    ASSERT_TRUE(trimmed(i)) << i;
  }
  SelectOnly({});
  EXPECT_EQ(m->InitTrimingSelected(), -1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(trimmed(i)) << i;
  // ShowPreview made frame 0 current, so this selection takes the single-frame path; frames 1 and
  // 2 below are not current and take the other one.
  SelectOnly({0});
  EXPECT_EQ(m->InitTrimingSelected(), 0);
  EXPECT_FALSE(trimmed(0));
  EXPECT_TRUE(trimmed(1));
  SelectOnly({1, 2});
  EXPECT_EQ(m->InitTrimingSelected(), 0);
  EXPECT_FALSE(trimmed(1));
  EXPECT_FALSE(trimmed(2));
}

// No frame is opened and no preview shown, so there is no selection layer, and both the panel edit
// and the drag must report that.
TEST_F(BrelmonteMainTrimFrame, WithoutASelectionLayerThePanelChangesNothing) {
  BrelmonteMain::TrimInfo info;
  info.width = 50;
  EXPECT_EQ(m->SetTrimInfo(info), BrelmonteMain::kNoSelectionLayer);
  EXPECT_EQ(m->UpdateTrimAreaRect(5, 5, BrelmonteMain::kTrimMove, false, 1.0), BrelmonteMain::kNoSelectionLayer);
}

}  // namespace
