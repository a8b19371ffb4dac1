// The panel's owner-painted statics: the coloured label, the colour picker,
// the small curve editor and the locus view, painted headless and compared
// with golden pictures and independent python3 models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Brelmonte/CBrelEditSliderCtrl.h"
#include "Brelmonte/CDlgWBKelvinCC.h"
#include "Brelmonte/CStPicColor.h"
#include "Brelmonte/CStTone.h"
#include "Brelmonte/tests/CBrelTestSupport.h"
#include "platform/tests/RequiredTool.h"
#include "ui/SystemColors.h"
#include "ui/tests/GoldenImage.h"

namespace statics_test {

// The output of a python3 program, or empty when python3 cannot run.
std::string Python(const std::string& program) {
  // The variable is tested before it becomes a string, because building std::string from a null
  // pointer is undefined. The process id in the name keeps test programs that run at the same time
  // from overwriting each other's script.
  const std::string path = std::string(std::getenv("QON_TEST_TMP") ? std::getenv("QON_TEST_TMP") : "/tmp") +
                           "/statics_model_" + std::to_string(::getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return "";
  std::fputs(program.c_str(), f);
  std::fclose(f);
  // QON_TEST_PYTHON is a string literal, joined to the space at compile time. Error output is
  // dropped and the exit status is not looked at, so a failing script shows itself as empty or
  // short output.
  FILE* p = ::popen((QON_TEST_PYTHON " " + path + " 2>/dev/null").c_str(), "r");
  std::string out;
  if (p) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  // pclose has waited for the interpreter by now, so the script is not removed while it is still
  // being read.
  std::remove(path.c_str());
  return out;
}

// The two independent models, run once: the straight curve line of the
// curve editor's fixture (its plot is (3, 3)-(67, 57)) and the Planckian
// locus from the published cubic approximation (1667-25000 K).
constexpr const char* kModels = R"(
L,T,R,B=3,3,67,57
P=[(0,0),(0.3,0.6),(0.7,0.2),(1,1)]
W=R-L; H=B-T
def px(x,y): return (L+int(x*W), B-int(y*H))
def lin(x):
    for (x0,y0),(x1,y1) in zip(P,P[1:]):
        if x0<=x<=x1: return y0+(y1-y0)*(x-x0)/(x1-x0)
    return P[-1][1]
f=px(*P[0]); l=px(*P[-1])
out=[(L,B),(f[0],B),f]; reached=f[1]
for col in range(f[0],l[0]):
    row=min(max(B-int(lin((col-L)/W)*H),T),B); out.append((col,row)); reached=row
out.append((R,reached))
print(' '.join('%d,%d'%p for p in out))
for T in range(2000, 9001, 1000):
    t=float(T)
    x = (-0.2661239e9/t**3 - 0.2343589e6/t**2 + 0.8776956e3/t + 0.179910) if t <= 4000 else \
        (-3.0258469e9/t**3 + 2.1070379e6/t**2 + 0.2226347e3/t + 0.240390)
    if t <= 2222: y = -1.1063814*x**3 - 1.34811020*x**2 + 2.18555832*x - 0.20219683
    elif t <= 4000: y = -0.9549476*x**3 - 1.37418593*x**2 + 2.09137015*x - 0.16748867
    else: y = 3.0817580*x**3 - 5.87338670*x**2 + 3.75112997*x - 0.37001483
    print(T, x, y)
)";
// The static runs python3 at the first call and keeps the result, even an empty one, for the rest
// of the process. Without python3, later tests skip at once instead of trying again.
const std::string& Models() {
  static const std::string out = Python(kModels);
  return out;
}
// The newline stays in the result, so the caller must add one to its own text before comparing.
// Output without a newline counts as no model and gives an empty string.
std::string ToneModel() {
  const std::string& m = Models();
  const size_t end = m.find('\n');
  return end == std::string::npos ? "" : m.substr(0, end + 1);
}
// What follows the first line: rows of temperature, x and y for 2000 to 9000 K in steps of 1000,
// which makes eight rows.
std::string LocusModel() {
  const std::string& m = Models();
  const size_t end = m.find('\n');
  return end == std::string::npos ? "" : m.substr(end + 1);
}

// Gives the tests a visible 220 by 160 top window to put a control in. Pixels are read from the
// composed picture of that window, not from the child itself, so the helpers translate child
// coordinates through the screen to the parent.
class Statics : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(top.Create(0, "top", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 220, 160}, plat::WindowHandle{}));
    // The label tests recognise ink by its difference from the button face, so the window behind
    // the label must have that same colour.
    top.SetBackgroundColor(plat::GetSysColor(plat::kColorButtonFace));
  }
  void TearDown() override { top.DestroyWindow(); }
  // The child's pixels in the composed picture of the top window.
  plat::ColorRef At(plat::Window& child, int32_t x, int32_t y) {
    auto picture = plat_test::Picture(top);
    const plat::Point p = top.ScreenToClient(child.ClientToScreen({x, y}));
    return picture->GetPixel(p.x, p.y);
  }
  // Copies the child's client area into a bitmap of its own. The result is indexed with the
  // child's coordinates, and a golden picture holds the control without the window around it.
  std::shared_ptr<plat::Bitmap> Crop(plat::Window& child) {
    auto picture = plat_test::Picture(top);
    const plat::Rect c = child.GetClientRect();
    const plat::Point o = top.ScreenToClient(child.ClientToScreen({0, 0}));
    auto out = plat::Bitmap::CreateSection(c.Width(), c.Height(), 32);
    for (int32_t y = 0; y < c.Height(); ++y)
      for (int32_t x = 0; x < c.Width(); ++x) out->SetPixel(x, y, picture->GetPixel(o.x + x, o.y + y));
    return out;
  }
  // Declared before the window, so it is constructed first and destroyed last.
  plat_test::DialogScope scope;
  plat_test::Probe top;
};

// ---- coloured label ------------------------------------------------------------------------------

class CStColorText : public Statics {};

TEST_F(CStColorText, ADisabledLabelDrawsGreyTextWhateverItsColour) {
  ::CStColorText label;
  ASSERT_TRUE(label.Create(0, "Red", plat::kWsChild | plat::kWsVisible | plat::kSsLeft, plat::Rect{4, 4, 60, 20},
                           top.Handle(), 100));
  label.SetTextColor(plat::Rgb(255, 0, 0));
  // Text pixels (smoothed): reddish ones, and grey ones darker than the face.
  const int32_t face = int32_t(plat::GreenOf(plat::GetSysColor(plat::kColorButtonFace)));
  // Counts by difference rather than by exact colour, since smoothing blends the text with the
  // face. Red must lead both other channels by more than 60. A grey must have equal channels and
  // be more than 40 darker than the face: with a face of 212, 171 counts and 172 does not.
  auto count = [&](bool red) {
    auto b = Crop(label);
    int32_t n = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) {
        const plat::ColorRef c = b->GetPixel(x, y);
        const int32_t r = int32_t(plat::RedOf(c)), g = int32_t(plat::GreenOf(c)), bl = int32_t(plat::BlueOf(c));
        n += red ? (r - g > 60 && r - bl > 60) : (r == g && g == bl && g < face - 40);
      }
    return n;
  };
  // Shows that red ink is found while the label is enabled. Without this, the zero after disabling
  // would also be reached by a label that paints nothing.
  EXPECT_GT(count(true), 0);
  label.EnableWindow(false);
  // The erase flag asks for the background too, so that red ink from the first painting does not
  // stay under the grey text and get counted.
  label.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow | plat::kRdwErase);
  EXPECT_EQ(count(true), 0);
  EXPECT_GT(count(false), 0);
  EXPECT_GOLDEN(*Crop(label), "CStColorText_disabled");
}

TEST_F(CStColorText, PaintsInItsOwnFontWhateverTheWindowFontAndKeepsItsAlignment) {
  // The text's ink columns: where any pixel differs from the button face.
  auto ink = [&](::CStColorText& label) {
    auto b = Crop(label);
    const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
    int32_t first = -1, last = -1, rows = 0;
    for (int32_t x = 0; x < b->Width(); ++x)
      for (int32_t y = 0; y < b->Height(); ++y)
        if (b->GetPixel(x, y) != face) {
          if (first < 0) first = x;
          last = x;
        }
    // The second pass goes row by row and leaves a row at its first inked pixel, so a row counts
    // once however much ink it has.
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x)
        if (b->GetPixel(x, y) != face) {
          ++rows;
          break;
        }
    return std::tuple{first, last, rows};
  };
  struct Case {
    uint32_t style;
    bool bigWindowFont;
  };
  std::vector<std::tuple<int32_t, int32_t, int32_t>> seen;
  // The results are used by position below: 0 is left-aligned, 1 is the same with a 30-pixel
  // window font, and 2 is right-aligned.
  for (const Case& c : {Case{plat::kSsLeft, false}, Case{plat::kSsLeft, true}, Case{plat::kSsRight, false}}) {
    ::CStColorText label;
    if (c.bigWindowFont) label.SetWindowFont(plat::Font::Create({.height = -30, .faceName = "ＭＳ Ｐゴシック"}));
    ASSERT_TRUE(label.Create(0, "+2.0", plat::kWsChild | plat::kWsVisible | c.style, plat::Rect{4, 4, 84, 24},
                             top.Handle(), 100));
    seen.push_back(ink(label));
  }
  // Rules out the blank result first, because two blank labels would also compare equal in the
  // next check.
  ASSERT_GE(std::get<0>(seen[0]), 0);
  EXPECT_EQ(seen[0], seen[1]);  // the window font is not used
  EXPECT_LE(std::get<2>(seen[0]), 13);
  // The distance between the outer ink columns, one less than their count. That is enough here, as
  // it is compared with the same distance in the right-aligned label.
  const int32_t width = std::get<1>(seen[0]) - std::get<0>(seen[0]);
  EXPECT_LE(std::get<0>(seen[0]), 1);
  EXPECT_EQ(std::get<1>(seen[2]) - std::get<0>(seen[2]), width);
  // The label spans 84 - 4 = 80 columns, numbered 0 to 79, so the ink must end in column 78 or 79.
  EXPECT_GE(std::get<1>(seen[2]), 80 - 2);  // right-aligned in its 80 columns
}

// ---- colour picker -------------------------------------------------------------------------------

class CStPicColor : public Statics {
protected:
  void SetUp() override {
    Statics::SetUp();
    // The chart has the size of the picker's client area, 40 by 30, so a client position is also a
    // chart position.
    chart = plat::Bitmap::CreateSection(40, 30, 32);
    // Red encodes the column and green the row, so no two pixels share a colour and a pick that is
    // one pixel off is noticed. Pixel (12, 7) is Rgb(72, 56, 176). The largest channel value is
    // 234, so nothing wraps.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) chart->SetPixel(x, y, plat::Rgb(x * 6, y * 8, 200 - x * 2));
    picker.m_notifyMessage = 0x9000;
    ASSERT_TRUE(picker.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{10, 10, 50, 40}, top.Handle(), 1300));
    picker.SetPicture(chart);
    // Drops what creation and SetPicture may have sent, so that a message found later comes from
    // the test's own input.
    top.seen.clear();
  }
  void TearDown() override {
    // The child goes before the base fixture destroys its parent window.
    picker.DestroyWindow();
    Statics::TearDown();
  }
  void Expect(int32_t x, int32_t y) {
    EXPECT_EQ(picker.m_pickX, x);
    EXPECT_EQ(picker.m_pickY, y);
    const plat::ColorRef c = chart->GetPixel(x, y);
    // The picked colour is held in the order blue, green, red.
    EXPECT_EQ(picker.m_pickedColor[0], plat::BlueOf(c));
    EXPECT_EQ(picker.m_pickedColor[1], plat::GreenOf(c));
    EXPECT_EQ(picker.m_pickedColor[2], plat::RedOf(c));
  }
  std::shared_ptr<plat::Bitmap> chart;
  ::CStPicColor picker;
};

TEST_F(CStPicColor, StartsInTheMiddleAndAClickPicksAndTells) {
  // Half of 40 by 30, set without any click.
  EXPECT_EQ(picker.m_pickX, 20);
  EXPECT_EQ(picker.m_pickY, 15);
  plat_test::ClickAt(picker, 12, 7);
  Expect(12, 7);
  const plat_test::Seen* told = top.Last(0x9000);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(plat::ControlOfLParam(told->l), picker.Handle());
  // The cross-hair: black at the point, white one down and right.
  EXPECT_EQ(At(picker, 12, 7), plat::Rgb(0, 0, 0));
  EXPECT_EQ(At(picker, 13, 8), plat::Rgb(255, 255, 255));
  // The black arm still covers column 15, three to the right of the pick, and has ended by column
  // 17, where the chart shows through unchanged.
  EXPECT_EQ(At(picker, 12 + 3, 7), plat::Rgb(0, 0, 0));
  EXPECT_EQ(At(picker, 12 + 5, 7), chart->GetPixel(17, 7));
  EXPECT_GOLDEN(*Crop(picker), "CStPicColor_pick");
}

TEST_F(CStPicColor, ADragOutsidePicksTheNearestEdgePixel) {
  struct Case {
    int32_t x, y, wantX, wantY;
  };
  const plat::Point down = picker.ClientToScreen({5, 5});
  plat::InjectMouseMove(down);
  plat::InjectMouseButton(down, plat::kVkLButton, true);
  plat_test::Pump();
  Expect(5, 5);
  // The pick is clamped on each axis by itself, to 0-39 and 0-29: (-20, 12) keeps its row and
  // gives (0, 12). (40, 30) lies just one past the last pixel and gives (39, 29).
  for (const Case& c : {Case{100, 100, 39, 29}, Case{-20, 12, 0, 12}, Case{15, -9, 15, 0}, Case{40, 30, 39, 29}}) {
    plat::InjectMouseMove(picker.ClientToScreen({c.x, c.y}));
    plat_test::Pump();
    SCOPED_TRACE(c.x);
    Expect(c.wantX, c.wantY);
  }
  plat::InjectMouseButton(picker.ClientToScreen({40, 30}), plat::kVkLButton, false);
  plat_test::Pump();
  // Released: moving on picks nothing.
  plat::InjectMouseMove(picker.ClientToScreen({3, 3}));
  plat_test::Pump();
  Expect(39, 29);
  // Outside the chart (a smaller one): nothing changes.
  picker.SetPicture(plat::Bitmap::CreateSection(10, 10, 32));
  // This direct pick is refused rather than clamped: x stays at the 39 left by the drag and does
  // not become 9, the last column of the new chart.
  picker.Pick(20, 20);
  EXPECT_EQ(picker.m_pickX, 39);
}

// ---- curve editor --------------------------------------------------------------------------------

class CStTone : public Statics {
protected:
  void SetUp() override {
    Statics::SetUp();
    // 70 by 60 pixels, which gives the plot of (3, 3)-(67, 57) that the python3 model has built
    // in.
    ASSERT_TRUE(tone.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{10, 10, 80, 70}, top.Handle(), 1400));
    // Later tests use these by index: point 1 is (0.3, 0.6) and point 2 is (0.7, 0.2). The curve
    // falls between them, so both directions are drawn.
    tone.SetPoints({{0, 0}, {0.3, 0.6}, {0.7, 0.2}, {1, 1}});
  }
  void TearDown() override {
    tone.DestroyWindow();
    Statics::TearDown();
  }
  // The queue is pumped after each step so that the control has handled the press before the
  // pointer moves on. Equal start and end points make a plain click.
  void Drag(plat::Point from, plat::Point to, int32_t button = plat::kVkLButton) {
    plat::InjectMouseMove(tone.ClientToScreen(from));
    plat::InjectMouseButton(tone.ClientToScreen(from), button, true);
    plat_test::Pump();
    plat::InjectMouseMove(tone.ClientToScreen(to));
    plat_test::Pump();
    plat::InjectMouseButton(tone.ClientToScreen(to), button, false);
    plat_test::Pump();
  }
  ::CStTone tone;
};

TEST_F(CStTone, StraightModeDrawsThePixelsOfAnIndependentModel) {
  // The model's numbers hold for this plot alone, so a different one stops the test before the
  // comparison.
  ASSERT_EQ(tone.PlotRect(), (plat::Rect{3, 3, 67, 57}));
  const std::string model = ToneModel();
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::ostringstream drawn;
  const std::vector<plat::Point> line = tone.CurveLine();
  for (size_t i = 0; i < line.size(); ++i) drawn << (i ? " " : "") << line[i].x << "," << line[i].y;
  EXPECT_EQ(drawn.str() + "\n", model);
  // Those pixels are painted black.
  auto picture = Crop(tone);
  int32_t checked = 0;
  for (const plat::Point& p : line) {
    if (tone.HitTest(p.x, p.y) >= 0) continue;  // under a handle
    EXPECT_EQ(picture->GetPixel(p.x, p.y), plat::Rgb(0, 0, 0)) << p.x << "," << p.y;
    ++checked;
  }
  // Guards against a loop that skips nearly everything. The model's line has 68 entries: three to
  // start, one for each of the columns 3 to 66, and one at the right edge.
  EXPECT_GT(checked, 40);
  EXPECT_GOLDEN(*picture, "CStTone_straight");
}

TEST_F(CStTone, RightClicksNeverLeaveFewerThanTwoPoints) {
  tone.SetPoints({{0, 0}, {1, 1}});
  for (double x : {0.0, 1.0}) {
    const plat::Point p = tone.ToPixel(x, x);
    Drag(p, p, plat::kVkRButton);
    EXPECT_EQ(tone.m_points.size(), 2u);
  }
  // With a third point the same click does remove one, so the refusal above comes from the count
  // and not from a dead right button.
  tone.SetPoints({{0, 0}, {0.5, 0.5}, {1, 1}});
  const plat::Point mid = tone.ToPixel(0.5, 0.5);
  Drag(mid, mid, plat::kVkRButton);
  EXPECT_EQ(tone.m_points, (::CStTone::Points{{0, 0}, {1, 1}}));
}

TEST_F(CStTone, APointDraggedPastItsNeighbourIsReorderedOnRelease) {
  const plat::Point from = tone.ToPixel(0.3, 0.6);
  const plat::Point to = tone.ToPixel(0.9, 0.5);
  plat::InjectMouseMove(tone.ClientToScreen(from));
  plat::InjectMouseButton(tone.ClientToScreen(from), plat::kVkLButton, true);
  plat_test::Pump();
  EXPECT_EQ(tone.m_selected, 1);
  plat::InjectMouseMove(tone.ClientToScreen(to));
  plat_test::Pump();
  // While dragging the point keeps its place; the curve is sorted.
  EXPECT_GT(tone.m_points[1].first, tone.m_points[2].first);
  // The dragged point, now near 0.9, is entry 1 in m_points but entry 2 in the curve, behind 0.7.
  // Keeping its place in m_points keeps the selected index valid during the drag.
  EXPECT_EQ(tone.m_curve.GetPoints()[2].x, tone.m_points[1].first);
  plat::InjectMouseButton(tone.ClientToScreen(to), plat::kVkLButton, false);
  plat_test::Pump();
  ASSERT_EQ(tone.m_points.size(), 4u);
  EXPECT_DOUBLE_EQ(tone.m_points[1].first, 0.7);
  // Not compared with 0.9 exactly, because the position went through whole pixels. One column of
  // the 64-pixel plot is about 0.016.
  EXPECT_GT(tone.m_points[2].first, 0.85);
  EXPECT_EQ(tone.m_dragging, 0);
  // A click on empty space adds a point there and drags it.
  const plat::Point empty = tone.ToPixel(0.5, 0.9);
  Drag(empty, empty);
  EXPECT_EQ(tone.m_points.size(), 5u);
}

TEST_F(CStTone, APlotSmallerThanAPixelTakesNoEdits) {
  ::CStTone tiny;
  // 6 by 6 pixels: a margin of 3 on both sides, as in the fixture's plot, leaves a width and
  // height of 0.
  ASSERT_TRUE(tiny.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{100, 10, 106, 16}, top.Handle(), 1401));
  double x = 0, y = 0;
  EXPECT_FALSE(tiny.ToPoint(3, 3, &x, &y));
  plat_test::ClickAt(tiny, 3, 3);
  // Two is the count a new control starts with, as no points were set here. The click has added
  // none.
  EXPECT_EQ(tiny.m_points.size(), 2u);
  EXPECT_TRUE(tiny.CurveLine().empty());
  plat_test::Picture(top);  // paints without a plot
}

// ---- locus view ----------------------------------------------------------------------------------

class CDlgWBKelvinCC : public Statics {
protected:
  void SetUp() override {
    Statics::SetUp();
    ASSERT_TRUE(view.Create(&top));
    view.ShowWindow(plat::kSwShow);
  }
  void TearDown() override {
    view.DestroyWindow();
    Statics::TearDown();
  }
  ::CDlgWBKelvinCC view;
};

TEST_F(CDlgWBKelvinCC, TheLocusIsCentredOnThePlanckianApproximation) {
  const std::string model = LocusModel();
  if (model.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  const int32_t h = view.GetClientRect().Height();
  std::istringstream in(model);
  int32_t t = 0, rows = 0;
  double x = 0, y = 0;
  // The locus is plotted at 200 pixels per unit with y counted up from the bottom of the view,
  // hence the subtraction from the height. Two pixels of tolerance are 0.01 in x or y.
  while (in >> t >> x >> y) {
    ++rows;
    const plat::Point got = view.LocusPixel(t);
    EXPECT_NEAR(got.x, int32_t(200 * x), 2) << t;
    EXPECT_NEAR(got.y, h - int32_t(200 * y), 2) << t;
  }
  // Without this check a truncated model would end the loop early and pass with fewer comparisons.
  EXPECT_EQ(rows, 8);
}

TEST_F(CDlgWBKelvinCC, MarksTheTemperatureAndCompensation) {
  view.m_kelvin = 5000;
  view.m_compensation = 0.0;
  const plat::Point p1000 = view.LocusPixel(1000), p9000 = view.LocusPixel(9000), at = view.LocusPixel(5000);
  auto picture = Crop(view);
  // 1000 K: neither line nor box; 9000 K: its box.
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx)
      EXPECT_EQ(picture->GetPixel(p1000.x + dx, p1000.y + dy), plat::Rgb(255, 255, 255)) << dx << "," << dy;
  // The boxes are probed at their upper left corner, two pixels out from the point on the locus.
  EXPECT_EQ(picture->GetPixel(p9000.x - 2, p9000.y - 2), plat::Rgb(0, 0, 0));
  // Compensation 0: the blue box lies on the green one.
  EXPECT_EQ(picture->GetPixel(at.x - 2, at.y - 2), plat::Rgb(0, 0, 255));
  EXPECT_GOLDEN(*picture, "CDlgWBKelvinCC_5000");
  view.m_compensation = 0.5;
  // The field is written directly, so the test asks for the repaint itself before taking the next
  // picture.
  view.InvalidateRect(nullptr, true);
  picture = Crop(view);
  // With a compensation the blue box has moved off this corner and the green one of the plain
  // temperature is seen.
  EXPECT_EQ(picture->GetPixel(at.x - 2, at.y - 2), plat::Rgb(0, 255, 0));
  EXPECT_GOLDEN(*picture, "CDlgWBKelvinCC_5000_cc05");
}

}  // namespace statics_test
